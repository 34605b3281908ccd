// The "ffmpeg" movie driver: Debian's FFmpeg libraries read ASF movies with
// WMV pictures and WMA sound from the caller's bytes. The libraries are
// opened at the first movie (platform/ffmpeg/api.h); without them every
// movie fails to open.
//
// The demuxer reads through a custom I/O context over the caller's PfMovieIo,
// so no path ever reaches the library. The first video stream and the first
// audio stream are decoded on the calling thread (the decoders run without
// threads of their own); pictures are converted to A8R8G8B8 at the movie's
// size, sound to interleaved 16-bit stereo at the rate asked for.
//
// Packets come from one demuxer in file order: a video packet read while
// sound is wanted waits in a queue; a sound packet read while a picture is
// wanted is decoded at once into the sound queue. Both queues are bounded, so
// a damaged or hostile file cannot make either grow without end.
#include <cstring>
#include <deque>
#include <vector>

#include "platform/ffmpeg/api.h"
#include "platform/movie.h"

namespace {

constexpr int kIoBufferSize = 32768;
// Bad packets in a row after which the movie is taken to have ended.
constexpr int kMaxBadPackets = 8;
// Video packets kept back while sound is read ahead.
constexpr size_t kMaxQueuedPackets = 256;
// Sound kept ready, in seconds.
constexpr uint32_t kMaxAudioSeconds = 4;
constexpr uint32_t kDefaultPeriodUs = 33333;

bool isWmvVideo(AVCodecID id) {
  return id == AV_CODEC_ID_WMV1 || id == AV_CODEC_ID_WMV2 || id == AV_CODEC_ID_WMV3 || id == AV_CODEC_ID_VC1;
}
bool isWmaAudio(AVCodecID id) {
  return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO;
}

}  // namespace

struct PfMovie {
  PfMovieIo io;
  int64_t position;  // where the caller's reader stands
  uint32_t outputRate;
  PfMovieInfo info;

  AVIOContext* avio;
  AVFormatContext* format;
  int videoIndex, audioIndex;
  AVCodecContext* video;
  AVCodecContext* audio;
  SwsContext* scaler;
  SwrContext* resampler;
  AVPacket* packet;
  AVFrame* frame;
  AVRational videoBase;
  int64_t startTime;  // in the video stream's time base
  int64_t lastTimeUs;

  std::deque<AVPacket*> videoQueue;
  std::vector<int16_t> sound;  // interleaved stereo
  size_t soundRead;            // samples already handed out
  std::vector<uint8_t> pixels;
  bool demuxEnded;
  bool videoFlushed;
  int badPackets;
};

namespace {

int ioRead(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<PfMovie*>(opaque);
  const int32_t n = m->io.read(m->io.user, buf, size);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  m->position += n;
  return n;
}

int64_t ioSeek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<PfMovie*>(opaque);
  const int64_t size = m->io.size ? m->io.size(m->io.user) : -1;
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
  int64_t target;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = m->position + offset; break;
    case SEEK_END:
      if (size < 0) return AVERROR(ENOSYS);
      target = size + offset;
      break;
    default: return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  const int64_t at = m->io.seek(m->io.user, target);
  if (at < 0) return AVERROR(EIO);
  m->position = at;
  return at;
}

void freeQueue(PfMovie* m) {
  for (AVPacket* p : m->videoQueue) pf_ff.av_packet_free(&p);
  m->videoQueue.clear();
}

// Everything the library holds; the record itself stays.
void teardown(PfMovie* m) {
  freeQueue(m);
  pf_ff.avcodec_free_context(&m->video);
  pf_ff.avcodec_free_context(&m->audio);
  pf_ff.sws_freeContext(m->scaler);
  m->scaler = nullptr;
  pf_ff.swr_free(&m->resampler);
  pf_ff.av_packet_free(&m->packet);
  pf_ff.av_frame_free(&m->frame);
  pf_ff.avformat_close_input(&m->format);
  if (m->avio) {
    pf_ff.av_freep(&m->avio->buffer);
    pf_ff.avio_context_free(&m->avio);
  }
  m->sound.clear();
  m->soundRead = 0;
}

AVCodecContext* openDecoder(const AVStream* stream) {
  const AVCodec* codec = pf_ff.avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = pf_ff.avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  // Decoding stays on the calling thread.
  ctx->thread_count = 1;
  if (pf_ff.avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || pf_ff.avcodec_open2(ctx, codec, nullptr) < 0) {
    pf_ff.avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

// Demuxer, streams and decoders from the start of the caller's bytes.
bool setup(PfMovie* m) {
  m->position = m->io.seek(m->io.user, 0);
  if (m->position != 0) return false;
  auto* buffer = static_cast<uint8_t*>(pf_ff.av_malloc(kIoBufferSize));
  if (!buffer) return false;
  m->avio = pf_ff.avio_alloc_context(buffer, kIoBufferSize, 0, m, ioRead, nullptr, ioSeek);
  if (!m->avio) {
    pf_ff.av_free(buffer);
    return false;
  }
  m->format = pf_ff.avformat_alloc_context();
  if (!m->format) return false;
  m->format->pb = m->avio;
  m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  const AVInputFormat* asf = pf_ff.av_find_input_format("asf");
  if (!asf || pf_ff.avformat_open_input(&m->format, nullptr, asf, nullptr) < 0) return false;  // frees the context
  if (pf_ff.avformat_find_stream_info(m->format, nullptr) < 0) return false;

  m->videoIndex = m->audioIndex = -1;
  for (unsigned i = 0; i < m->format->nb_streams; i++) {
    const AVCodecParameters* par = m->format->streams[i]->codecpar;
    if (m->videoIndex < 0 && par->codec_type == AVMEDIA_TYPE_VIDEO && isWmvVideo(par->codec_id))
      m->videoIndex = static_cast<int>(i);
    if (m->audioIndex < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO && isWmaAudio(par->codec_id))
      m->audioIndex = static_cast<int>(i);
  }
  if (m->videoIndex < 0) return false;
  const AVStream* vs = m->format->streams[m->videoIndex];
  const int w = vs->codecpar->width, h = vs->codecpar->height;
  if (w <= 0 || h <= 0 || w > static_cast<int>(PF_MOVIE_MAX_SIDE) || h > static_cast<int>(PF_MOVIE_MAX_SIDE))
    return false;
  m->video = openDecoder(vs);
  if (!m->video) return false;
  m->videoBase = vs->time_base;
  if (m->videoBase.num <= 0 || m->videoBase.den <= 0) m->videoBase = AVRational{1, 1000};
  m->startTime = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time;

  m->info.width = static_cast<uint32_t>(w);
  m->info.height = static_cast<uint32_t>(h);
  AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  int64_t period = rate.num > 0 && rate.den > 0 ? pf_ff.av_rescale(1000000, rate.den, rate.num) : 0;
  if (period <= 0 || period > 1000000) period = kDefaultPeriodUs;
  m->info.framePeriodUs = static_cast<uint32_t>(period);

  m->info.audioRate = m->info.audioChannels = 0;
  if (m->audioIndex >= 0) {
    const AVStream* as = m->format->streams[m->audioIndex];
    // A sound stream the decoder cannot take leaves a silent movie.
    if (m->outputRate) m->audio = openDecoder(as);
    if (m->audio || !m->outputRate) {
      m->info.audioRate = static_cast<uint32_t>(as->codecpar->sample_rate > 0 ? as->codecpar->sample_rate : 0);
      m->info.audioChannels = static_cast<uint32_t>(as->codecpar->ch_layout.nb_channels);
    }
  }
  m->packet = pf_ff.av_packet_alloc();
  m->frame = pf_ff.av_frame_alloc();
  if (!m->packet || !m->frame) return false;
  m->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  m->demuxEnded = m->videoFlushed = false;
  m->badPackets = 0;
  m->lastTimeUs = -static_cast<int64_t>(m->info.framePeriodUs);
  return true;
}

// Converts the decoded sound frame into the sound queue.
void takeSound(PfMovie* m, AVFrame* f) {
  if (!m->resampler) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (pf_ff.swr_alloc_set_opts2(&m->resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(m->outputRate),
                            &f->ch_layout, static_cast<AVSampleFormat>(f->format), f->sample_rate, 0,
                            nullptr) < 0 ||
        pf_ff.swr_init(m->resampler) < 0) {
      pf_ff.swr_free(&m->resampler);
      return;
    }
  }
  const size_t queued = (m->sound.size() - m->soundRead) / 2;
  if (queued >= static_cast<size_t>(m->outputRate) * kMaxAudioSeconds) return;
  const int room = pf_ff.swr_get_out_samples(m->resampler, f->nb_samples);
  if (room <= 0) return;
  if (m->soundRead > 0 && m->soundRead * 2 >= m->sound.size()) {
    m->sound.erase(m->sound.begin(), m->sound.begin() + static_cast<std::ptrdiff_t>(m->soundRead));
    m->soundRead = 0;
  }
  const size_t at = m->sound.size();
  m->sound.resize(at + static_cast<size_t>(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(m->sound.data() + at);
  const int got = pf_ff.swr_convert(m->resampler, &out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  m->sound.resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
}

void decodeSound(PfMovie* m, const AVPacket* packet) {
  if (!m->audio) return;
  if (pf_ff.avcodec_send_packet(m->audio, packet) < 0) return;  // a bad sound packet is dropped
  while (pf_ff.avcodec_receive_frame(m->audio, m->frame) == 0) {
    takeSound(m, m->frame);
    pf_ff.av_frame_unref(m->frame);
  }
}

// At the end of the bytes: what the sound decoder and the resampler still
// hold goes into the sound queue.
void drainSound(PfMovie* m) {
  if (!m->audio) return;
  decodeSound(m, nullptr);
  if (!m->resampler) return;
  const int room = pf_ff.swr_get_out_samples(m->resampler, 0);
  if (room <= 0) return;
  const size_t at = m->sound.size();
  m->sound.resize(at + static_cast<size_t>(room) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(m->sound.data() + at);
  const int got = pf_ff.swr_convert(m->resampler, &out, room, nullptr, 0);
  m->sound.resize(at + static_cast<size_t>(got > 0 ? got : 0) * 2);
}

// Reads one packet of the demuxer: false at the end of the bytes (or when
// they cannot be read on).
bool demuxOne(PfMovie* m) {
  if (m->demuxEnded) return false;
  if (pf_ff.av_read_frame(m->format, m->packet) < 0) {
    m->demuxEnded = true;
    drainSound(m);
    return false;
  }
  if (m->packet->stream_index == m->videoIndex) {
    if (m->videoQueue.size() < kMaxQueuedPackets) {
      AVPacket* kept = pf_ff.av_packet_alloc();
      if (kept) {
        pf_ff.av_packet_move_ref(kept, m->packet);
        m->videoQueue.push_back(kept);
      }
    }
  } else if (m->packet->stream_index == m->audioIndex) {
    decodeSound(m, m->packet);
  }
  pf_ff.av_packet_unref(m->packet);
  return true;
}

bool convertPicture(PfMovie* m, const AVFrame* f) {
  if (f->width <= 0 || f->height <= 0) return false;
  m->scaler = pf_ff.sws_getCachedContext(m->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                   static_cast<int>(m->info.width), static_cast<int>(m->info.height),
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m->scaler) return false;
  uint8_t* dst[4] = {m->pixels.data(), nullptr, nullptr, nullptr};
  const int pitch[4] = {static_cast<int>(m->info.width) * 4, 0, 0, 0};
  pf_ff.sws_scale(m->scaler, f->data, f->linesize, 0, f->height, dst, pitch);
  return true;
}

PfMovie* ffOpen(const PfMovieIo* io, uint32_t outputRate, PfMovieInfo* info) {
  if (!io || !io->read || !io->seek) return nullptr;
  // Without the libraries no movie opens: each is skipped as one the
  // program cannot play.
  if (!pf_ffLoad()) return nullptr;
  static bool quiet = false;
  if (!quiet) {
    // Damaged movies are expected; the library's own reports are not wanted.
    pf_ff.av_log_set_level(AV_LOG_QUIET);
    quiet = true;
  }
  auto* m = new PfMovie();
  m->io = *io;
  m->outputRate = outputRate;
  if (!setup(m)) {
    teardown(m);
    delete m;
    return nullptr;
  }
  if (info) *info = m->info;
  return m;
}

int32_t ffNextFrame(PfMovie* m, const uint8_t** pixels, int32_t* pitch, int64_t* timeUs) {
  for (;;) {
    const int r = pf_ff.avcodec_receive_frame(m->video, m->frame);
    if (r == 0) {
      const int64_t ts = m->frame->best_effort_timestamp;
      int64_t us = ts == AV_NOPTS_VALUE ? m->lastTimeUs + m->info.framePeriodUs
                                        : pf_ff.av_rescale_q(ts - m->startTime, m->videoBase, AVRational{1, 1000000});
      const bool ok = convertPicture(m, m->frame);
      pf_ff.av_frame_unref(m->frame);
      if (!ok) {
        if (++m->badPackets >= kMaxBadPackets) return PF_MOVIE_END;
        return PF_MOVIE_NOT_YET;
      }
      m->badPackets = 0;
      m->lastTimeUs = us;
      *pixels = m->pixels.data();
      *pitch = static_cast<int32_t>(m->info.width) * 4;
      *timeUs = us;
      return PF_MOVIE_FRAME;
    }
    if (r == AVERROR_EOF) return PF_MOVIE_END;
    if (r != AVERROR(EAGAIN)) {
      if (++m->badPackets >= kMaxBadPackets) return PF_MOVIE_END;
      return PF_MOVIE_NOT_YET;
    }
    // The decoder wants a packet.
    if (m->videoQueue.empty()) {
      if (demuxOne(m)) continue;
      if (m->videoFlushed) return PF_MOVIE_END;
      m->videoFlushed = true;
      pf_ff.avcodec_send_packet(m->video, nullptr);
      continue;
    }
    AVPacket* p = m->videoQueue.front();
    m->videoQueue.pop_front();
    const int s = pf_ff.avcodec_send_packet(m->video, p);
    pf_ff.av_packet_free(&p);
    if (s < 0 && s != AVERROR(EAGAIN)) {
      // A packet the decoder refuses is skipped; a run of them ends the movie.
      if (++m->badPackets >= kMaxBadPackets) return PF_MOVIE_END;
      return PF_MOVIE_NOT_YET;
    }
  }
}

uint32_t ffReadAudio(PfMovie* m, int16_t* out, uint32_t frames) {
  if (!m->audio || !frames) return 0;
  // Read ahead until enough sound is queued, while the pictures met on the
  // way still fit their queue.
  while ((m->sound.size() - m->soundRead) / 2 < frames && m->videoQueue.size() < kMaxQueuedPackets &&
         demuxOne(m)) {
  }
  size_t ready = (m->sound.size() - m->soundRead) / 2;
  const size_t n = ready < frames ? ready : frames;
  if (!n) return 0;
  std::memcpy(out, m->sound.data() + m->soundRead, n * 2 * sizeof(int16_t));
  m->soundRead += n * 2;
  return static_cast<uint32_t>(n);
}

int ffRewind(PfMovie* m) {
  // Made anew from the first byte: every ASF file can go back that way,
  // indexed or not.
  teardown(m);
  const PfMovieInfo before = m->info;
  if (!setup(m)) {
    teardown(m);
    return 0;
  }
  m->info = before;
  return 1;
}

void ffClose(PfMovie* m) {
  if (!m) return;
  teardown(m);
  delete m;
}

// A movie whose rewind failed holds no decoder: it answers the end.
int32_t ffNextFrameChecked(PfMovie* m, const uint8_t** pixels, int32_t* pitch, int64_t* timeUs) {
  if (!m || !m->video) return PF_MOVIE_END;
  return ffNextFrame(m, pixels, pitch, timeUs);
}
uint32_t ffReadAudioChecked(PfMovie* m, int16_t* out, uint32_t frames) {
  if (!m || !m->format) return 0;
  return ffReadAudio(m, out, frames);
}

}  // namespace

const PfMovieDriver PF_ffmpegMovie = {"ffmpeg", ffOpen, ffNextFrameChecked, ffReadAudioChecked, ffRewind, ffClose};
