/*
 * Maps picture numbers to flat colours and back, and encodes such pictures with a sine tone into a
 * byte vector. MOVIE_write sets up the muxer and encoders, feeds sound chunks and pictures in turn
 * through Writer::encode, then drains the encoders, writes the trailer and flushes. FFmpeg's
 * output arrives in writeBytes and seekBytes, which share one Output cursor over the caller's
 * vector. Writer owns the FFmpeg objects, so an early return frees whatever was made so far.
 * Without FFmpeg only the colour functions do real work.
 */
#include "movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(EMBER_HAVE_FFMPEG)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}
#endif

// Each channel stays within 16..239. Index 1 gives 23, 69, 117, that is 0xFF174575. Red repeats
// after 32 indices, but green and blue need 224, so index 224 has the colour of index 0 again.
uint32_t MOVIE_frameColour(uint32_t index) {
  const uint32_t r = 16 + (index * 7) % 224, g = 16 + (index * 53) % 224, b = 16 + (index * 101) % 224;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

uint32_t MOVIE_frameIndex(uint32_t argb, uint32_t frames) {
  uint32_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (uint32_t i = 0; i < frames; i++) {
    const uint32_t c = MOVIE_frameColour(i);
    int64_t d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int64_t delta = static_cast<int64_t>((argb >> shift) & 0xFF) - static_cast<int64_t>((c >> shift) & 0xFF);
      d += delta * delta;
    }
    // The strict comparison keeps the lowest index on a tie, so with more than 224 frames a
    // repeated colour yields its first index. Alpha takes no part, and zero frames give 0.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

#if !defined(EMBER_HAVE_FFMPEG)

int MOVIE_canWrite() { return 0; }
// Leaves the vector as it was, whereas the encoding build clears it first.
int MOVIE_write(const MovieDesc&, std::vector<uint8_t>*) { return 0; }

#else

namespace {

// The output in memory: the muxer seeks back to finish its header.
struct Output {
  std::vector<uint8_t>* bytes;
  int64_t position;
};

int writeBytes(void* opaque, uint8_t* buf, int size) {
  auto* o = static_cast<Output*>(opaque);
  const size_t end = static_cast<size_t>(o->position) + static_cast<size_t>(size);
  // Grows only when the write passes the end, so rewriting the header after a seek replaces bytes
  // in place. A gap left by seeking beyond the end is filled with zeros.
  if (o->bytes->size() < end) o->bytes->resize(end);
  std::memcpy(o->bytes->data() + o->position, buf, static_cast<size_t>(size));
  o->position = static_cast<int64_t>(end);
  return size;
}

int64_t seekBytes(void* opaque, int64_t offset, int whence) {
  auto* o = static_cast<Output*>(opaque);
  const auto size = static_cast<int64_t>(o->bytes->size());
  switch (whence & ~AVSEEK_FORCE) {
    // A size query answers without moving the cursor.
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += o->position; break;
    case SEEK_END: offset += size; break;
    default: return -1;
  }
  if (offset < 0) return -1;
  o->position = offset;
  return offset;
}

struct Writer {
  AVFormatContext* format = nullptr;
  AVIOContext* avio = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;

  // The streams are not freed here because the format context owns them. The I/O buffer is freed
  // through avio, since FFmpeg may have replaced the one first passed in and avio_context_free
  // leaves it alone.
  ~Writer() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&picture);
    av_frame_free(&sound);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) avformat_free_context(format);
    if (avio) {
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
  }

  // Sends a frame (null: the end) and writes every packet that comes out.
  bool encode(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(ctx, frame) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(ctx, packet);
      // EAGAIN means the encoder wants another frame, and EOF that it is drained after a null
      // frame; both end this round normally.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The muxer may choose its own stream time base when the header is written. With a
      // millisecond base, picture 15 at 30 per second moves from 15 to 500.
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

// Adds a stream and opens its encoder. On failure it returns null with the context freed, while a
// stream already added stays with the format context.
AVCodecContext* openEncoder(Writer* w, AVCodecID id, AVStream** stream, void (*configure)(AVCodecContext*, const MovieDesc&),
                            const MovieDesc& desc) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return nullptr;
  *stream = avformat_new_stream(w->format, nullptr);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!*stream || !ctx) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  configure(ctx, desc);
  ctx->thread_count = 1;
  // Must be set before avcodec_open2, which then puts the codec headers into extradata; the
  // parameters are copied after opening so that the stream receives them.
  if (w->format->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(ctx, codec, nullptr) < 0 || avcodec_parameters_from_context((*stream)->codecpar, ctx) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  (*stream)->time_base = ctx->time_base;
  return ctx;
}

void configureVideo(AVCodecContext* ctx, const MovieDesc& d) {
  ctx->width = static_cast<int>(d.width);
  ctx->height = static_cast<int>(d.height);
  // One tick per picture, so a picture's pts is simply its index.
  ctx->time_base = AVRational{1, static_cast<int>(d.framesPerSecond)};
  ctx->framerate = AVRational{static_cast<int>(d.framesPerSecond), 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->bit_rate = 800000;
  ctx->gop_size = 15;
}

void configureAudio(AVCodecContext* ctx, const MovieDesc& d) {
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->sample_rate = static_cast<int>(d.audioRate);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&ctx->ch_layout, &stereo);
  ctx->bit_rate = 128000;
  // One tick per sample, so a sound frame's pts is the number of its first sample.
  ctx->time_base = AVRational{1, static_cast<int>(d.audioRate)};
}

// Picture `index`: its flat colour converted to the encoder's format.
bool fillPicture(Writer* w, const MovieDesc& d, uint32_t index) {
  std::vector<uint32_t> argb(static_cast<size_t>(d.width) * d.height, MOVIE_frameColour(index));
  // The encoder may still hold a reference to the previous picture; this gives the frame its own
  // buffer before it is overwritten.
  if (av_frame_make_writable(w->picture) < 0) return false;
  // A 0xAARRGGBB word lies in little-endian memory as B, G, R, A, which is why the scaler's source
  // format is BGRA.
  const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(argb.data()), nullptr, nullptr, nullptr};
  const int pitch[4] = {static_cast<int>(d.width) * 4, 0, 0, 0};
  sws_scale(w->scaler, src, pitch, 0, static_cast<int>(d.height), w->picture->data, w->picture->linesize);
  w->picture->pts = index;
  return true;
}

bool fillSound(Writer* w, const MovieDesc& d, int64_t first, int count) {
  if (av_frame_make_writable(w->sound) < 0) return false;
  w->sound->nb_samples = count;
  const double step = 2.0 * M_PI * d.toneHz / d.audioRate;
  for (int c = 0; c < 2; c++) {
    auto* out = reinterpret_cast<float*>(w->sound->data[c]);
    // The phase comes from the absolute sample number, so the tone runs on without a jump between
    // chunks.
    for (int i = 0; i < count; i++) out[i] = d.toneLevel * static_cast<float>(std::sin(step * static_cast<double>(first + i)));
  }
  w->sound->pts = first;
  return true;
}

}  // namespace

int MOVIE_canWrite() { return 1; }

int MOVIE_write(const MovieDesc& d, std::vector<uint8_t>* out) {
  out->clear();
  // Odd sides do not fit 4:2:0 chroma, which has half the width and height, and a zero rate would
  // divide by zero below.
  if (d.width == 0 || d.height == 0 || (d.width & 1) || (d.height & 1) || d.framesPerSecond == 0) return 0;
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, "asf", nullptr) < 0 || !w.format) return 0;
  // Declared after the Writer and so gone before its destructor runs: that destructor must not
  // flush avio.
  Output sink = {out, 0};
  auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
  if (!buffer) return 0;
  w.avio = avio_alloc_context(buffer, 32768, 1, &sink, nullptr, writeBytes, seekBytes);
  // Until the context exists the buffer belongs to this function; afterwards the Writer frees it.
  if (!w.avio) {
    av_free(buffer);
    return 0;
  }
  w.format->pb = w.avio;
  w.format->flags |= AVFMT_FLAG_CUSTOM_IO;

  w.video = openEncoder(&w, AV_CODEC_ID_WMV2, &w.videoStream, configureVideo, d);
  if (!w.video) return 0;
  if (d.audioRate) {
    w.audio = openEncoder(&w, AV_CODEC_ID_WMAV2, &w.audioStream, configureAudio, d);
    if (!w.audio) return 0;
  }
  w.packet = av_packet_alloc();
  w.picture = av_frame_alloc();
  if (!w.packet || !w.picture) return 0;
  w.picture->format = AV_PIX_FMT_YUV420P;
  w.picture->width = static_cast<int>(d.width);
  w.picture->height = static_cast<int>(d.height);
  if (av_frame_get_buffer(w.picture, 0) < 0) return 0;
  w.scaler = sws_getContext(static_cast<int>(d.width), static_cast<int>(d.height), AV_PIX_FMT_BGRA,
                            static_cast<int>(d.width), static_cast<int>(d.height), AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                            nullptr, nullptr, nullptr);
  if (!w.scaler) return 0;
  int soundChunk = 0;
  if (w.audio) {
    w.sound = av_frame_alloc();
    if (!w.sound) return 0;
    // The opened encoder dictates the samples per frame; 0 means it takes any number.
    soundChunk = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
    w.sound->format = AV_SAMPLE_FMT_FLTP;
    w.sound->sample_rate = static_cast<int>(d.audioRate);
    w.sound->nb_samples = soundChunk;
    if (av_channel_layout_copy(&w.sound->ch_layout, &w.audio->ch_layout) < 0 || av_frame_get_buffer(w.sound, 0) < 0)
      return 0;
  }
  if (avformat_write_header(w.format, nullptr) < 0) return 0;

  // The sound runs as long as the pictures, written ahead of each picture
  // so that the file interleaves them.
  const int64_t totalSound = d.audioRate ? static_cast<int64_t>(d.frames) * d.audioRate / d.framesPerSecond : 0;
  int64_t soundDone = 0;
  for (uint32_t i = 0; i <= d.frames; i++) {
    // At 30 pictures and 44100 samples a second the limit is 1470 for picture 0 and 2940 for
    // picture 1, so a chunk of 2048 goes out just ahead of picture 1.
    const int64_t soundUntil = std::min<int64_t>(totalSound, static_cast<int64_t>(i + 1) * d.audioRate / d.framesPerSecond);
    // Without sound the chunk is 0 and the comparison would hold forever; the test of w.audio is
    // what ends the loop.
    while (w.audio && soundDone + soundChunk <= soundUntil) {
      if (!fillSound(&w, d, soundDone, soundChunk) || !w.encode(w.audio, w.audioStream, w.sound)) return 0;
      soundDone += soundChunk;
    }
    if (i == d.frames) break;
    if (!fillPicture(&w, d, i) || !w.encode(w.video, w.videoStream, w.picture)) return 0;
  }
  // Both encoders may hold back packets, which have to reach the muxer before the trailer.
  if (!w.encode(w.video, w.videoStream, nullptr)) return 0;
  if (w.audio && !w.encode(w.audio, w.audioStream, nullptr)) return 0;
  if (av_write_trailer(w.format) < 0) return 0;
  // Bytes may still sit in the I/O buffer, so the vector is complete only after this.
  avio_flush(w.avio);
  return out->empty() ? 0 : 1;
}

#endif
