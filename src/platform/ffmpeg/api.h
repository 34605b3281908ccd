// FFmpeg's libraries, opened at the first movie rather than when the program
// starts: a run that plays no movie does not pay for loading them and the
// hundred-odd libraries they depend on. The driver calls FFmpeg through
// `pf_ff`, filled from the libraries once. Only the headers are used at build
// time; the libraries are the ones of the installed version, by the major
// version the headers give (Debian's libavformat59, libavcodec59, ...).
#pragma once
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// The libraries, in the order they are opened (each after those it needs).
enum PfFfLibrary { PF_FF_AVUTIL, PF_FF_SWRESAMPLE, PF_FF_SWSCALE, PF_FF_AVCODEC, PF_FF_AVFORMAT, PF_FF_LIBRARIES };

// Every FFmpeg function the driver calls, with the library that holds it.
#define PF_FF_FUNCTIONS(X)                                                                                    \
  X(AVUTIL, av_malloc) X(AVUTIL, av_free) X(AVUTIL, av_freep) X(AVUTIL, av_rescale) X(AVUTIL, av_rescale_q) \
  X(AVUTIL, av_frame_alloc) X(AVUTIL, av_frame_free) X(AVUTIL, av_frame_unref) X(AVUTIL, av_log_set_level) \
  X(AVCODEC, av_packet_alloc) X(AVCODEC, av_packet_free) X(AVCODEC, av_packet_move_ref)                    \
  X(AVCODEC, av_packet_unref) X(AVCODEC, avcodec_find_decoder) X(AVCODEC, avcodec_alloc_context3)          \
  X(AVCODEC, avcodec_free_context) X(AVCODEC, avcodec_parameters_to_context) X(AVCODEC, avcodec_open2)     \
  X(AVCODEC, avcodec_send_packet) X(AVCODEC, avcodec_receive_frame)                                        \
  X(AVFORMAT, avio_alloc_context) X(AVFORMAT, avio_context_free) X(AVFORMAT, avformat_alloc_context)      \
  X(AVFORMAT, av_find_input_format) X(AVFORMAT, avformat_open_input) X(AVFORMAT, avformat_find_stream_info) \
  X(AVFORMAT, avformat_close_input) X(AVFORMAT, av_read_frame)                                             \
  X(SWSCALE, sws_getCachedContext) X(SWSCALE, sws_scale) X(SWSCALE, sws_freeContext)                       \
  X(SWRESAMPLE, swr_alloc_set_opts2) X(SWRESAMPLE, swr_init) X(SWRESAMPLE, swr_get_out_samples)            \
  X(SWRESAMPLE, swr_convert) X(SWRESAMPLE, swr_free)

struct PfFfApi {
#define PF_FF_FIELD(library, name) decltype(&::name) name;
  PF_FF_FUNCTIONS(PF_FF_FIELD)
#undef PF_FF_FIELD
};

extern PfFfApi pf_ff;

// The sonames the driver opens ("libavformat.so.59", ...), by PfFfLibrary.
const char* const* pf_ffLibraryNames();

// Opens the libraries named (by PfFfLibrary) and finds every function into
// `api`: 1 when all are there; 0 otherwise, with the library or the function
// missing and the loader's reason in `error`. A library opened stays open.
int pf_ffLoadFrom(const char* const names[PF_FF_LIBRARIES], PfFfApi* api, std::string* error);

// Opens the installed libraries into `pf_ff`, once: 1 when every function is
// there. When they are not, 0 then and on every later call, and the first
// call writes one line saying so to stderr: movies then fail to open, as
// movies the program cannot play.
int pf_ffLoad();
