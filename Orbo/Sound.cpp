// Sound over OpenAL Soft and libsndfile (see Sound.h).
//
// libsndfile reads through its virtual I/O from an InputStream: the bytes of
// a whole-decoded file kept in memory (so that the sound can be decoded
// again when a reopened device has lost its buffers), or the file itself for
// a streamed sound, which then costs only a few small buffers while it plays.
// Every decoder checks what the file claims before anything is allocated
// for its audio.
//
// The decoded audio of one file (a SoundClip) is shared by the samples made
// from it at other volumes: a volume is only a source's gain. Streamed
// sounds are decoded by one worker thread, a chunk at a time, straight into
// the free OpenAL buffers of each playing instance (OpenAL Soft's buffer
// calls are thread-safe); Think on the game's thread only queues the filled
// buffers on their sources, so a frame neither waits on a decoder nor pays
// for copying audio or for the first use of a buffer's storage. The worker
// touches nothing but its streams' decoders and the buffers handed to it;
// every source call and every stream's creation and deletion stay on the
// game's thread.
#include "Orbo/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "Orbo/Base.h"

// The decoded audio of one file, shared by the samples made from it.
struct SoundClip {
  SoundClip(SoundManager* owner, const InputStream& source)
      : manager(owner), stream(source), base(source.GetPosition()) {
    manager->clips_.push_back(this);
  }
  ~SoundClip();
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;

  // Decodes the kept stream into a new buffer; 0 or a result code.
  int Upload(const std::string& name, std::string* why);

  SoundManager* manager;  // null once the manager is gone
  InputStream stream;     // the file's bytes in memory, or the streamed file
  int base;               // where the sound starts in stream
  bool streamed = false;
  unsigned buffer = 0;  // OpenAL buffer of a whole-decoded sound; 0 when none
  int channels = 0;
  int sample_rate = 0;
  int64_t frames = 0;  // -1: a streamed sound of unknown length
  // Serialises reads of stream: copies share its position, and the worker
  // reads streamed files while the game's thread may read them too.
  std::mutex io;
};

namespace {

SoundManager* gSoundManager = nullptr;
// Serial numbers of requests, process-wide, so that a handle never matches a
// slot of a later manager; smaller means started earlier.
uint64_t gSerial = 0;

// Buffers queued on a streamed source, and frames in each (about 0.19 s at
// 44.1 kHz, so the queue covers frame hitches of over half a second).
const int kStreamBuffers = 4;
const int kStreamFrames = 8192;
// Buffers the worker fills ahead of the queue of each stream, beside the
// kStreamBuffers queued.
const int kReadyChunks = 2;
// Filled buffers Think queues per frame, over all streams (16 stereo
// streams at 44.1 kHz need about 1.5 a frame at 60 frames a second).
const int kChunksPerThink = 8;
// Frames decoded per round of a whole decode.
const int kDecodeChunk = 16384;
const int kMinRate = 1000;
const int kMaxRate = 384000;
const int kMaxChannels = 8;
// How long a lost device waits between reopen attempts.
const int64_t kRetryMicroseconds = 1000000;

// Load results beside libsndfile's own error numbers.
enum Refusal {
  kRefusedChannels = 1001,
  kRefusedRate,
  kRefusedEmpty,
  kRefusedLength,
  kRefusedTruncated,
  kRefusedBuffer,
  kRefusedFileSize,
};

int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Logs "Sound refused: <name>: <reason>" and keeps the reason for the caller.
void Refuse(const std::string& name, std::string* why, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Refuse(const std::string& name, std::string* why, const char* format, ...) {
  char reason[512];
  va_list args;
  va_start(args, format);
  vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  if (name.empty())
    LOG("Sound refused: %s\n", reason);
  else
    LOG("Sound refused: %s: %s\n", name.c_str(), reason);
  if (why != nullptr) *why = reason;
}

// libsndfile's view of an InputStream: the sound occupies [base, base +
// length) of the stream. Copies of a stream share one read position, so
// every read first moves the stream to this reader's own position, under
// the clip's lock.
struct StreamIo {
  StreamIo(const InputStream& s, int start, std::mutex* io_lock)
      : stream(s), base(start), position(0), length(0), lock(io_lock) {
    int total = stream.GetLength();
    length = total > base ? total - base : 0;
  }
  InputStream stream;
  int base;
  sf_count_t position;
  sf_count_t length;
  std::mutex* lock;
};

sf_count_t IoLength(void* user) { return static_cast<StreamIo*>(user)->length; }

sf_count_t IoSeek(sf_count_t offset, int whence, void* user) {
  StreamIo* io = static_cast<StreamIo*>(user);
  sf_count_t from = whence == SEEK_CUR ? io->position : whence == SEEK_END ? io->length : 0;
  if ((offset > 0 && from > io->length - offset) || from + offset < 0) return -1;
  io->position = from + offset;
  return io->position;
}

sf_count_t IoRead(void* buffer, sf_count_t count, void* user) {
  StreamIo* io = static_cast<StreamIo*>(user);
  sf_count_t wanted = std::min(count, io->length - io->position);
  if (wanted <= 0) return 0;
  std::lock_guard<std::mutex> hold(*io->lock);
  int at = io->stream.GetPosition();
  int target = io->base + static_cast<int>(io->position);
  if (at != target) io->stream.SkipAhead(target - at);
  if (io->stream.GetPosition() != target) return 0;
  int got = io->stream.ReadData(1, static_cast<int>(wanted), buffer);
  if (got < 0) got = 0;
  io->position += got;
  return got;
}

sf_count_t IoWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t IoTell(void* user) { return static_cast<StreamIo*>(user)->position; }

SF_VIRTUAL_IO gStreamIo = {IoLength, IoSeek, IoRead, IoWrite, IoTell};

// The 16-bit OpenAL format for a channel count; 0 when the device has none.
ALenum AlFormat(int channels, bool multichannel) {
  switch (channels) {
    case 1: return AL_FORMAT_MONO16;
    case 2: return AL_FORMAT_STEREO16;
    case 4: return multichannel ? AL_FORMAT_QUAD16 : 0;
    case 6: return multichannel ? AL_FORMAT_51CHN16 : 0;
    case 7: return multichannel ? AL_FORMAT_61CHN16 : 0;
    case 8: return multichannel ? AL_FORMAT_71CHN16 : 0;
    default: return 0;
  }
}

// Whether a header's frame count means "not known" (libsndfile's answer for
// a FLAC file written through a pipe, whose header could not be completed).
bool UnknownLength(sf_count_t frames) { return frames == SF_COUNT_MAX; }

// An open libsndfile decoder over a stream, checked against the limits.
struct Decoder {
  Decoder(const InputStream& stream, int base, std::mutex* lock)
      : io(stream, base, lock), file(nullptr), info(), format(0) {}
  ~Decoder() {
    if (file != nullptr) sf_close(file);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // 0, or a result code after logging why the sound is refused (with log
  // false, on the worker thread, nothing is logged). whole: the sound is to
  // be decoded at once, so its decoded size is limited too.
  int Open(bool whole, bool multichannel, bool log, const std::string& name, std::string* why) {
    file = sf_open_virtual(&gStreamIo, SFM_READ, &info, &io);
    if (file == nullptr) {
      int error = sf_error(nullptr);
      if (log) Refuse(name, why, "%s", sf_strerror(nullptr));
      return error != 0 ? error : kRefusedEmpty;
    }
    if (info.channels < 1 || info.channels > kMaxChannels ||
        (format = AlFormat(info.channels, multichannel)) == 0) {
      if (log) Refuse(name, why, "%d channels cannot be played", info.channels);
      return kRefusedChannels;
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
      if (log) Refuse(name, why, "rate of %d Hz", info.samplerate);
      return kRefusedRate;
    }
    if (info.frames <= 0) {
      if (log) Refuse(name, why, "no audio");
      return kRefusedEmpty;
    }
    if (whole && !UnknownLength(info.frames) &&
        (info.frames / info.samplerate > SoundSample::kMaxDecodedSeconds ||
         info.frames > SoundSample::kMaxDecodedBytes / (2 * info.channels))) {
      if (log)
        Refuse(name, why, "%lld frames at %d Hz, %d channels, is too long to decode whole",
               static_cast<long long>(info.frames), info.samplerate, info.channels);
      return kRefusedLength;
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return 0;
  }

  StreamIo io;
  SNDFILE* file;
  SF_INFO info;
  ALenum format;
};

// Keeps the audio libraries' own diagnostics (ALSA's "ALSA lib ..." lines,
// OpenAL Soft's "AL lib: (EE)" lines, written to standard error while a
// device opens) off the terminal, unless QUORVEX_SOUND_DEBUG asks for them.
class QuietAudioLibraries {
 public:
  QuietAudioLibraries() : saved_(-1) {
    const char* debug = getenv("QUORVEX_SOUND_DEBUG");
    if (debug != nullptr && *debug != '\0' && std::string(debug) != "0") return;
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(null_fd, STDERR_FILENO);
    close(null_fd);
  }
  ~QuietAudioLibraries() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietAudioLibraries(const QuietAudioLibraries&) = delete;
  QuietAudioLibraries& operator=(const QuietAudioLibraries&) = delete;

 private:
  int saved_;
};

}  // namespace

// OpenAL Soft's buffer mapping (AL_SOFTX_map_buffer in 1.19, later
// AL_SOFT_map_buffer): whole decodes write straight into the buffer.
typedef unsigned int MapBits;
const MapBits kMapWrite = 0x2;
typedef void(AL_APIENTRY* BufferStorageFunction)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei,
                                                 MapBits);
typedef void*(AL_APIENTRY* MapBufferFunction)(ALuint, ALsizei, ALsizei, MapBits);
typedef void(AL_APIENTRY* UnmapBufferFunction)(ALuint);

// The device, its one context and the context's optional entry points.
struct SoundManager::Device {
  ALCdevice* device;
  ALCcontext* context;
  BufferStorageFunction buffer_storage;  // all three null without mapping
  MapBufferFunction map_buffer;
  UnmapBufferFunction unmap_buffer;
};

// A streamed play. Every buffer of it is in exactly one place: free (to be
// filled by the worker), being filled, ready (filled, waiting for Think) or
// queued on the source. The game's thread owns what is queued; the worker
// owns the decoder; the fields marked shared are guarded by the manager's
// worker mutex.
struct SoundManager::Stream {
  // A filled buffer: frames of the sound from frame start.
  struct Queued {
    ALuint buffer;
    int64_t start;
    int64_t frames;
  };

  Stream(std::shared_ptr<SoundClip> sound, bool looping)
      : clip(std::move(sound)), decoder(clip->stream, clip->base, &clip->io), loop(looping) {}
  ~Stream() {
    alDeleteBuffers(static_cast<ALsizei>(free_buffers.size()), free_buffers.data());
    for (const Queued& q : ready) alDeleteBuffers(1, &q.buffer);
    for (const Queued& q : queued) alDeleteBuffers(1, &q.buffer);
  }

  // Worker: decodes the next chunk (wrapping round when looping) from
  // next_frame into pcm; its frames (0 once nothing is left) and the frame
  // of the sound it starts at.
  int64_t Decode(bool looping, int64_t* start) {
    int channels = decoder.info.channels;
    pcm.resize(static_cast<size_t>(kStreamFrames) * channels);
    *start = next_frame;
    sf_count_t got = 0;
    bool rewound = false;  // back at the start with nothing read since
    while (got < kStreamFrames) {
      sf_count_t n = sf_readf_short(decoder.file, pcm.data() + got * channels, kStreamFrames - got);
      if (n > 0) {
        got += n;
        next_frame += n;
        rewound = false;
      } else if (!looping || rewound || sf_seek(decoder.file, 0, SEEK_SET) != 0) {
        break;
      } else {
        rewound = true;
        next_frame = 0;
      }
    }
    return got;
  }

  std::shared_ptr<SoundClip> clip;
  // Game's thread only.
  std::deque<Queued> queued;  // in play order, processed ones included until unqueued
  bool pending_play = false;  // play once the first chunk is queued
  int64_t idle_frame = 0;     // where the sound stands while nothing is queued
  // Worker only (after the stream is handed over).
  Decoder decoder;
  bool opened = false;
  int64_t next_frame = 0;
  std::vector<short> pcm;  // the chunk being decoded
  // Shared.
  bool loop;
  bool busy = false;        // the worker is decoding for it right now
  bool done = false;        // the decoder has nothing more (or failed)
  int64_t seek_to = -1;     // a seek for the worker to make
  uint64_t generation = 0;  // chunks of older generations are dropped
  std::vector<ALuint> free_buffers;
  std::deque<Queued> ready;  // filled, in play order
};

// One source of the pool. serial is 0 while the slot is free.
struct SoundManager::Slot {
  ALuint source = 0;
  uint64_t serial = 0;
  bool looping = false;
  bool paused_by_all = false;  // paused (or held back) by PauseAllSources
  const SoundSample* sample = nullptr;
  Stream* stream = nullptr;
  // Where a sound decoded whole starts when played from its initial state
  // (OpenAL reads 0 for an initial source, whatever offset it was given).
  int64_t initial_frame = 0;
};

// A streamed sound that was playing when the device was lost.
struct SoundManager::Resume {
  int slot;
  uint64_t serial;
  const SoundSample* sample;
  bool loop;
  bool paused;
  int64_t frame;
  float gain;
  float pitch;
  ALfloat position[3];
};

SoundClip::~SoundClip() {
  if (manager == nullptr) return;
  if (buffer != 0 && manager->device_ != nullptr) alDeleteBuffers(1, &buffer);
  auto& clips = manager->clips_;
  clips.erase(std::remove(clips.begin(), clips.end(), this), clips.end());
}

SoundManager* sound_manager() { return gSoundManager; }

SoundManager::SoundManager(const std::string& device_name)
    : device_name_(device_name),
      device_(nullptr),
      volume_(1.0f),
      next_slot_(0),
      active_streams_(0),
      all_paused_(false),
      lost_(false),
      retry_at_us_(0),
      reopen_count_(0),
      load_count_(0),
      direct_channels_(false),
      multichannel_formats_(false),
      has_disconnect_(false) {
  ASSERT(gSoundManager == nullptr);
  gSoundManager = this;
  if (OpenDevice()) SetVolume(volume_);
}

SoundManager::~SoundManager() {
  CloseDevice();
  StopWorker();
  for (SoundClip* clip : clips_) clip->manager = nullptr;
  clips_.clear();
  resume_.clear();
  gSoundManager = nullptr;
}

const char* SoundManager::DeviceName() const {
  return device_name_.empty() ? nullptr : device_name_.c_str();
}

bool SoundManager::OpenDevice() {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  int error = 0;
  {
    QuietAudioLibraries quiet;
    device = alcOpenDevice(DeviceName());
    if (device == nullptr) {
      error = alcGetError(nullptr);
    } else {
      context = alcCreateContext(device, nullptr);
      if (context != nullptr && !alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        context = nullptr;
      }
      if (context == nullptr) alcCloseDevice(device);
    }
  }
  if (device == nullptr) {
    if (!lost_)
      LOG("Sound driver initialization failed, result %d: sound is off, no audio output device "
          "could be opened (QUORVEX_SOUND_DEBUG=1 shows the audio libraries' messages)\n",
          error);
    return false;
  }
  if (context == nullptr) {
    LOG("Sound driver system init set failed\n");
    return false;
  }
  device_ = new Device{device, context, nullptr, nullptr, nullptr};
  if (alIsExtensionPresent("AL_SOFT_map_buffer") || alIsExtensionPresent("AL_SOFTX_map_buffer")) {
    device_->buffer_storage =
        reinterpret_cast<BufferStorageFunction>(alGetProcAddress("alBufferStorageSOFT"));
    device_->map_buffer = reinterpret_cast<MapBufferFunction>(alGetProcAddress("alMapBufferSOFT"));
    device_->unmap_buffer =
        reinterpret_cast<UnmapBufferFunction>(alGetProcAddress("alUnmapBufferSOFT"));
    if (!device_->buffer_storage || !device_->map_buffer || !device_->unmap_buffer)
      device_->buffer_storage = nullptr;
  }
  has_disconnect_ = alcIsExtensionPresent(device, "ALC_EXT_disconnect");
  direct_channels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
  multichannel_formats_ = alIsExtensionPresent("AL_EXT_MCFORMATS");
  alGetError();
  slots_.clear();
  for (int i = 0; i < kNumSources; ++i) {
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) break;
    // Game sounds are not placed in space: at the listener, unattenuated,
    // and the channels of a stereo file go straight to the speakers.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    if (direct_channels_) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    Slot slot;
    slot.source = source;
    slots_.push_back(slot);
  }
  if (static_cast<int>(slots_.size()) < kNumSources)
    LOG("Sound driver gave %d of %d sources\n", static_cast<int>(slots_.size()), kNumSources);
  next_slot_ = 0;
  alListenerf(AL_GAIN, volume_);
  return true;
}

void SoundManager::CloseDevice() {
  if (device_ == nullptr) return;
  // Streams are deleted here, so the worker must be out of them first.
  StopWorker();
  for (Slot& slot : slots_) {
    if (slot.serial != 0) ReleaseSlot(slot);
    alDeleteSources(1, &slot.source);
  }
  slots_.clear();
  DeleteIdleStreams();
  for (SoundClip* clip : clips_) {
    if (clip->buffer != 0) alDeleteBuffers(1, &clip->buffer);
    clip->buffer = 0;
  }
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(device_->context);
  alcCloseDevice(device_->device);
  delete device_;
  device_ = nullptr;
}

void SoundManager::HandleDisconnect() {
  LOG("Sound device disconnected\n");
  // OpenAL Soft 1.22 and later can reopen in place, keeping buffers and
  // sources: everything goes on.
  typedef ALCboolean(ALC_APIENTRY * ReopenFunction)(ALCdevice*, const ALCchar*, const ALCint*);
  if (alcIsExtensionPresent(device_->device, "ALC_SOFT_reopen_device")) {
    ReopenFunction reopen = reinterpret_cast<ReopenFunction>(
        alcGetProcAddress(device_->device, "alcReopenDeviceSOFT"));
    bool reopened = false;
    if (reopen != nullptr) {
      QuietAudioLibraries quiet;
      reopened = reopen(device_->device, DeviceName(), nullptr);
    }
    if (reopened) {
      reopen_count_++;
      LOG("Sound device reopened\n");
      return;
    }
  }
  // Otherwise a new device: every source and buffer of the old one is gone.
  // Streamed sounds are noted to start again where they are now.
  resume_.clear();
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    Slot& slot = slots_[i];
    if (slot.serial == 0 || slot.stream == nullptr) continue;
    Resume r;
    r.slot = i;
    r.serial = slot.serial;
    r.sample = slot.sample;
    r.loop = slot.looping;
    int state = SourceState(slot);
    r.paused = !slot.paused_by_all && !slot.stream->pending_play &&
               (state == AL_PAUSED || state == AL_INITIAL);
    r.frame = SlotFrame(slot);
    alGetSourcef(slot.source, AL_GAIN, &r.gain);
    alGetSourcef(slot.source, AL_PITCH, &r.pitch);
    alGetSourcefv(slot.source, AL_POSITION, r.position);
    resume_.push_back(r);
  }
  CloseDevice();
  lost_ = true;
  if (!TryReopen()) LOG("Sound device could not be reopened; trying again every second\n");
}

bool SoundManager::TryReopen() {
  if (!OpenDevice()) {
    retry_at_us_ = SteadyMicroseconds() + kRetryMicroseconds;
    return false;
  }
  lost_ = false;
  for (SoundClip* clip : clips_) {
    if (!clip->streamed) clip->Upload(std::string(), nullptr);
  }
  std::vector<Resume> resume;
  resume.swap(resume_);
  for (const Resume& r : resume) {
    if (r.slot >= static_cast<int>(slots_.size())) continue;
    StartIn(r.slot, r.sample, r.loop, r.paused, r.serial, r.frame);
    Slot& slot = slots_[r.slot];
    alSourcef(slot.source, AL_GAIN, r.gain);
    alSourcef(slot.source, AL_PITCH, r.pitch);
    alSourcefv(slot.source, AL_POSITION, r.position);
  }
  reopen_count_++;
  LOG("Sound device reopened\n");
  return true;
}

void SoundManager::Think() {
  if (device_ == nullptr) {
    if (lost_ && SteadyMicroseconds() >= retry_at_us_) TryReopen();
    return;
  }
  if (has_disconnect_) {
    ALCint connected = 1;
    alcGetIntegerv(device_->device, ALC_CONNECTED, 1, &connected);
    if (!connected) {
      HandleDisconnect();
      return;
    }
  }
  if (!retired_.empty()) DeleteIdleStreams();
  if (active_streams_ == 0) return;
  // A bounded number of chunks per frame, the streams taking turns at the
  // first pick: many streams starting together fill their queues over a
  // few frames instead of all in one.
  int budget = kChunksPerThink;
  int n = static_cast<int>(slots_.size());
  for (int i = 0; i < n; ++i) {
    Slot& slot = slots_[(stream_turn_ + i) % n];
    if (slot.stream != nullptr && !ServiceStream(slot, &budget)) ReleaseSlot(slot);
  }
  stream_turn_ = n > 0 ? (stream_turn_ + 1) % n : 0;
  // Started together: OpenAL Soft synchronises with its mixer once per call.
  if (!to_play_.empty()) {
    alSourcePlayv(static_cast<ALsizei>(to_play_.size()), to_play_.data());
    to_play_.clear();
  }
}

bool SoundManager::ServiceStream(Slot& slot, int* budget) {
  Stream& stream = *slot.stream;
  ALint processed = 0;
  alGetSourcei(slot.source, AL_BUFFERS_PROCESSED, &processed);
  ALuint played[kStreamBuffers];
  int n_played = 0;
  for (; processed > 0 && !stream.queued.empty() && n_played < kStreamBuffers; --processed) {
    alSourceUnqueueBuffers(slot.source, 1, &played[n_played++]);
    const Stream::Queued& front = stream.queued.front();
    stream.idle_frame = front.start + front.frames;
    stream.queued.pop_front();
  }
  Stream::Queued taken[kStreamBuffers];
  int n_taken = 0;
  bool done;
  {
    std::lock_guard<std::mutex> hold(worker_mutex_);
    stream.free_buffers.insert(stream.free_buffers.end(), played, played + n_played);
    // A playing stream about to run dry takes a chunk even when the budget
    // is spent; one yet to start waits its turn.
    bool starving = stream.queued.size() < 2 && !stream.pending_play;
    int allowed = std::max(*budget > 0 ? *budget : 0, starving ? 1 : 0);
    allowed = std::min(allowed, kStreamBuffers - static_cast<int>(stream.queued.size()));
    while (n_taken < allowed && !stream.ready.empty()) {
      taken[n_taken++] = stream.ready.front();
      stream.ready.pop_front();
    }
    done = stream.done && stream.ready.empty();
  }
  *budget -= n_taken;
  if (n_played > 0) worker_wake_.notify_one();
  for (int i = 0; i < n_taken; ++i) {
    alSourceQueueBuffers(slot.source, 1, &taken[i].buffer);
    stream.queued.push_back(taken[i]);
  }
  if (stream.queued.empty()) return !done;
  if (stream.pending_play) {
    stream.pending_play = false;
    to_play_.push_back(slot.source);
  } else if (SourceState(slot) == AL_STOPPED && !slot.paused_by_all) {
    // Ran dry (a long frame, or the worker fell behind): go on from here.
    to_play_.push_back(slot.source);
  }
  return true;
}

int64_t SoundManager::SlotFrame(const Slot& slot) const {
  ALint offset = 0;
  alGetSourcei(slot.source, AL_SAMPLE_OFFSET, &offset);
  const SoundClip& clip = *slot.sample->clip_;
  int64_t frame = offset;
  if (slot.stream == nullptr && SourceState(slot) == AL_INITIAL) frame = slot.initial_frame;
  if (slot.stream != nullptr) {
    const Stream& stream = *slot.stream;
    frame = stream.idle_frame;
    for (const Stream::Queued& q : stream.queued) {
      if (offset < q.frames) {
        frame = q.start + offset;
        break;
      }
      offset -= static_cast<ALint>(q.frames);
    }
  }
  if (clip.frames > 0) frame = std::min(frame, clip.frames);
  return std::max<int64_t>(frame, 0);
}

void SoundManager::SeekSlot(Slot& slot, int64_t frame) {
  const SoundClip& clip = *slot.sample->clip_;
  frame = std::max<int64_t>(frame, 0);
  if (clip.frames > 0) frame = std::min(frame, clip.frames - 1);
  if (slot.stream == nullptr) {
    alSourcei(slot.source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
    slot.initial_frame = frame;
    return;
  }
  Stream& stream = *slot.stream;
  int state = SourceState(slot);
  bool playing =
      state == AL_PLAYING || stream.pending_play || (state == AL_STOPPED && !slot.paused_by_all);
  // Everything queued or ready is from before the seek: back to the worker.
  alSourceStop(slot.source);
  alSourcei(slot.source, AL_BUFFER, 0);
  {
    std::lock_guard<std::mutex> hold(worker_mutex_);
    stream.generation++;
    stream.seek_to = frame;
    stream.done = false;
    for (const Stream::Queued& q : stream.ready) stream.free_buffers.push_back(q.buffer);
    stream.ready.clear();
    for (const Stream::Queued& q : stream.queued) stream.free_buffers.push_back(q.buffer);
  }
  worker_wake_.notify_one();
  stream.queued.clear();
  stream.idle_frame = frame;
  if (slot.paused_by_all) {
    // PlayAllSources starts it; it then waits for its first chunk.
    stream.pending_play = false;
  } else if (playing) {
    stream.pending_play = true;
  } else {
    // Paused: it stays paused (initial) at the new place.
    stream.pending_play = false;
    alSourceRewind(slot.source);
  }
}

void SoundManager::SetVolume(float volume) {
  if (!std::isfinite(volume)) return;
  volume_ = std::min(1.0f, std::max(0.0f, volume));
  if (device_ != nullptr) alListenerf(AL_GAIN, volume_);
}

int SoundManager::SourceState(const Slot& slot) const {
  ALint state = AL_STOPPED;
  alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
  return state;
}

bool SoundManager::IsFinished(const Slot& slot) const {
  // A stream is released by Think once it has played its last chunk.
  if (slot.stream != nullptr) return false;
  return SourceState(slot) == AL_STOPPED;
}

int SoundManager::GetPoolSize() const { return static_cast<int>(slots_.size()); }

int SoundManager::CountBusySources() const {
  int busy = 0;
  for (const Slot& slot : slots_) {
    if (slot.serial != 0 && !IsFinished(slot)) busy++;
  }
  return busy;
}

void SoundManager::ReleaseSlot(Slot& slot) {
  // Rewinding leaves the source in its initial state, which marks a source
  // that is set up but not started.
  alSourceRewind(slot.source);
  alSourcei(slot.source, AL_BUFFER, 0);
  if (slot.stream != nullptr) {
    // Its buffers, now unqueued, go with the stream.
    Stream* stream = slot.stream;
    RemoveStream(stream);
    slot.stream = nullptr;
    active_streams_--;
  }
  slot.serial = 0;
  slot.sample = nullptr;
  slot.looping = false;
  slot.paused_by_all = false;
}

int SoundManager::AcquireSlot() {
  int n = static_cast<int>(slots_.size());
  for (int i = 0; i < n; ++i) {
    int k = (next_slot_ + i) % n;
    Slot& slot = slots_[k];
    if (slot.serial == 0 || IsFinished(slot)) {
      if (slot.serial != 0) ReleaseSlot(slot);
      next_slot_ = (k + 1) % n;
      return k;
    }
  }
  // Every source is busy: the one-shot that started first gives way.
  int oldest = -1;
  for (int k = 0; k < n; ++k) {
    if (!slots_[k].looping && (oldest < 0 || slots_[k].serial < slots_[oldest].serial)) oldest = k;
  }
  if (oldest < 0) {
    LOG("Sound: all %d sources are looping; the new sound plays nothing\n", n);
    return -1;
  }
  ReleaseSlot(slots_[oldest]);
  return oldest;
}

SoundSource SoundManager::Start(const SoundSample* sample, bool loop, bool paused) {
  const SoundClip& clip = *sample->clip_;
  if (device_ == nullptr || (!clip.streamed && clip.buffer == 0)) return SoundSource();
  int index = AcquireSlot();
  if (index < 0) return SoundSource();
  uint64_t serial = ++gSerial;
  StartIn(index, sample, loop, paused, serial, 0);
  return SoundSource(index, serial);
}

void SoundManager::StartIn(int index, const SoundSample* sample, bool loop, bool paused,
                           uint64_t serial, int64_t from_frame) {
  Slot& slot = slots_[index];
  const SoundClip& clip = *sample->clip_;
  if (slot.serial != 0) ReleaseSlot(slot);
  bool play = !paused && !all_paused_;
  if (clip.streamed) {
    Stream* stream = new Stream(sample->clip_, loop);
    alGetError();
    stream->free_buffers.resize(kStreamBuffers + kReadyChunks);
    alGenBuffers(kStreamBuffers + kReadyChunks, stream->free_buffers.data());
    if (alGetError() != AL_NO_ERROR) {
      stream->free_buffers.clear();
      delete stream;
      return;
    }
    stream->pending_play = play;
    stream->idle_frame = from_frame;
    if (from_frame > 0) stream->seek_to = from_frame;
    alSourcei(slot.source, AL_LOOPING, AL_FALSE);
    slot.stream = stream;
    active_streams_++;
    AddStream(stream);
  } else {
    alSourcei(slot.source, AL_BUFFER, static_cast<ALint>(clip.buffer));
    alSourcei(slot.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    if (from_frame > 0) alSourcei(slot.source, AL_SAMPLE_OFFSET, static_cast<ALint>(from_frame));
  }
  slot.initial_frame = from_frame;
  alSourcef(slot.source, AL_GAIN, std::min(1.0f, std::max(0.0f, sample->volume_)));
  alSourcef(slot.source, AL_PITCH, 1.0f);
  alSource3f(slot.source, AL_POSITION, 0, 0, 0);
  slot.serial = serial;
  slot.looping = loop;
  slot.sample = sample;
  slot.paused_by_all = !paused && all_paused_;
  if (play && slot.stream == nullptr) alSourcePlay(slot.source);
}

void SoundManager::StopAllSources() {
  resume_.clear();
  for (Slot& slot : slots_) {
    if (slot.serial != 0) ReleaseSlot(slot);
  }
}

void SoundManager::PauseAllSources() {
  if (device_ == nullptr) return;
  all_paused_ = true;
  std::vector<ALuint> pause;
  for (Slot& slot : slots_) {
    if (slot.serial == 0 || slot.paused_by_all) continue;
    int state = SourceState(slot);
    bool waiting_stream =
        slot.stream != nullptr && (slot.stream->pending_play || state == AL_STOPPED);
    if (state == AL_PLAYING || waiting_stream) {
      slot.paused_by_all = true;
      if (slot.stream != nullptr) slot.stream->pending_play = false;
      if (state == AL_PLAYING) pause.push_back(slot.source);
    }
  }
  if (!pause.empty()) alSourcePausev(static_cast<ALsizei>(pause.size()), pause.data());
}

void SoundManager::PlayAllSources() {
  if (device_ == nullptr) return;
  all_paused_ = false;
  std::vector<ALuint> play;
  for (Slot& slot : slots_) {
    if (!slot.paused_by_all) continue;
    slot.paused_by_all = false;
    // A stream with nothing queued yet starts when its first chunk comes.
    if (slot.stream != nullptr && slot.stream->queued.empty())
      slot.stream->pending_play = true;
    else
      play.push_back(slot.source);
  }
  if (!play.empty()) alSourcePlayv(static_cast<ALsizei>(play.size()), play.data());
}

SoundManager::Slot* SoundManager::Find(const SoundSource& source) {
  if (source.serial_ == 0 || source.slot_ < 0 || source.slot_ >= static_cast<int>(slots_.size()))
    return nullptr;
  Slot& slot = slots_[source.slot_];
  return slot.serial == source.serial_ ? &slot : nullptr;
}

const SoundManager::Slot* SoundManager::Find(const SoundSource& source) const {
  return const_cast<SoundManager*>(this)->Find(source);
}

void SoundManager::Forget(const SoundSample* sample) {
  for (Slot& slot : slots_) {
    if (slot.serial != 0 && slot.sample == sample) ReleaseSlot(slot);
  }
  resume_.erase(std::remove_if(resume_.begin(), resume_.end(),
                               [sample](const Resume& r) { return r.sample == sample; }),
                resume_.end());
}

// The worker thread.

void SoundManager::StartWorker() {
  if (worker_.joinable()) return;
  worker_quit_ = false;
  worker_ = std::thread(&SoundManager::WorkerLoop, this);
}

void SoundManager::StopWorker() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(worker_mutex_);
    worker_quit_ = true;
  }
  worker_wake_.notify_all();
  worker_.join();
  // Nothing is busy any more.
  for (Stream* stream : retired_) stream->busy = false;
}

void SoundManager::AddStream(Stream* stream) {
  StartWorker();
  {
    std::lock_guard<std::mutex> hold(worker_mutex_);
    worker_streams_.push_back(stream);
  }
  worker_wake_.notify_one();
}

void SoundManager::RemoveStream(Stream* stream) {
  bool busy;
  {
    std::lock_guard<std::mutex> hold(worker_mutex_);
    worker_streams_.erase(std::remove(worker_streams_.begin(), worker_streams_.end(), stream),
                          worker_streams_.end());
    busy = stream->busy;
    if (busy) retired_.push_back(stream);
  }
  if (!busy) delete stream;
}

void SoundManager::DeleteIdleStreams() {
  std::vector<Stream*> idle;
  {
    std::lock_guard<std::mutex> hold(worker_mutex_);
    auto still_busy = std::partition(retired_.begin(), retired_.end(),
                                     [](const Stream* stream) { return stream->busy; });
    idle.assign(still_busy, retired_.end());
    retired_.erase(still_busy, retired_.end());
  }
  for (Stream* stream : idle) delete stream;
}

void SoundManager::WorkerLoop() {
  bool multichannel = multichannel_formats_;
  std::unique_lock<std::mutex> lock(worker_mutex_);
  while (!worker_quit_) {
    // The next stream, round robin, that has a seek to make or a free
    // buffer to fill; the decoder of a new stream is opened here too.
    Stream* job = nullptr;
    size_t n = worker_streams_.size();
    for (size_t i = 0; i < n && job == nullptr; ++i) {
      Stream* stream = worker_streams_[(worker_next_ + i) % n];
      if (stream->seek_to >= 0 || (!stream->done && !stream->free_buffers.empty())) {
        job = stream;
        worker_next_ = (worker_next_ + i + 1) % n;
      }
    }
    if (job == nullptr) {
      worker_wake_.wait(lock);
      continue;
    }
    job->busy = true;
    uint64_t generation = job->generation;
    int64_t seek = job->seek_to;
    job->seek_to = -1;
    bool loop = job->loop;
    ALuint buffer = 0;
    if (!job->free_buffers.empty()) {
      buffer = job->free_buffers.back();
      job->free_buffers.pop_back();
    }
    lock.unlock();

    bool failed = false;
    if (!job->opened) {
      failed = job->decoder.Open(false, multichannel, false, std::string(), nullptr) != 0;
      job->opened = true;
    }
    Stream::Queued chunk{buffer, 0, 0};
    if (!failed && job->decoder.file != nullptr) {
      if (seek >= 0) {
        if (sf_seek(job->decoder.file, seek, SEEK_SET) >= 0)
          job->next_frame = seek;
        else
          failed = true;
      }
      if (!failed && buffer != 0) chunk.frames = job->Decode(loop, &chunk.start);
      // The copy into the buffer (and the first use of its storage) costs
      // here, not in a frame. OpenAL's error state is the context's, shared
      // with the game's thread, so this call must not fail: the buffer is
      // this stream's, queued nowhere, in a format the decoder checked.
      if (chunk.frames > 0)
        alBufferData(
            buffer, job->decoder.format, job->pcm.data(),
            static_cast<ALsizei>(chunk.frames * job->decoder.info.channels * sizeof(short)),
            job->decoder.info.samplerate);
    } else {
      failed = true;
    }

    lock.lock();
    job->busy = false;
    bool filled = job->generation == generation && chunk.frames > 0 && !failed;
    if (filled)
      job->ready.push_back(chunk);
    else if (buffer != 0)
      job->free_buffers.push_back(buffer);
    // A seek alone (no buffer free) decodes nothing and is not the end.
    if (job->generation == generation && !filled && (buffer != 0 || failed)) job->done = true;
  }
}

// Handles.

void SoundSource::Stop() {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot != nullptr) manager->ReleaseSlot(*slot);
}

void SoundSource::Pause() {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr) return;
  if (slot->stream != nullptr && slot->stream->pending_play) {
    // Not started yet: it waits, initial, for its own Play.
    slot->stream->pending_play = false;
    return;
  }
  if (slot->paused_by_all) {
    // Already silent; from now on it waits for its own Play.
    slot->paused_by_all = false;
    int state = manager->SourceState(*slot);
    if (state == AL_STOPPED) alSourcePause(slot->source);
  } else if (manager->SourceState(*slot) == AL_PLAYING) {
    alSourcePause(slot->source);
  } else if (slot->stream != nullptr && manager->SourceState(*slot) == AL_STOPPED) {
    // A stream that ran dry: Think must not restart it.
    alSourcePause(slot->source);
  }
}

void SoundSource::Play() {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || slot->paused_by_all) return;
  int state = manager->SourceState(*slot);
  if (state != AL_PAUSED && state != AL_INITIAL) return;
  if (manager->all_paused_) {
    slot->paused_by_all = true;
  } else if (slot->stream != nullptr && slot->stream->queued.empty()) {
    slot->stream->pending_play = true;
  } else {
    alSourcePlay(slot->source);
  }
}

bool SoundSource::IsStopped() const {
  const SoundManager* manager = sound_manager();
  const SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  return slot == nullptr || manager->IsFinished(*slot);
}

bool SoundSource::IsPaused() const {
  const SoundManager* manager = sound_manager();
  const SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || slot->paused_by_all) return false;
  if (slot->stream != nullptr && slot->stream->pending_play) return false;
  int state = manager->SourceState(*slot);
  return state == AL_PAUSED || state == AL_INITIAL;
}

bool SoundSource::IsPlaying() const {
  const SoundManager* manager = sound_manager();
  const SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || slot->paused_by_all || manager->IsFinished(*slot)) return false;
  return !IsPaused();
}

void SoundSource::SetVolume(float volume) {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || !std::isfinite(volume)) return;
  alSourcef(slot->source, AL_GAIN, std::min(1.0f, std::max(0.0f, volume)));
}

void SoundSource::SetPitch(float pitch) {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || !std::isfinite(pitch)) return;
  alSourcef(slot->source, AL_PITCH, std::min(2.0f, std::max(0.5f, pitch)));
}

void SoundSource::SetLooping(bool looping) {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr) return;
  slot->looping = looping;
  if (slot->stream == nullptr) {
    alSourcei(slot->source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    return;
  }
  SoundManager::Stream& stream = *slot->stream;
  bool restart = false;
  {
    std::lock_guard<std::mutex> hold(manager->worker_mutex_);
    stream.loop = looping;
    // A stream whose decoder had already reached the end goes round again.
    if (looping && stream.done) {
      stream.done = false;
      stream.seek_to = 0;
      restart = true;
    }
  }
  if (restart) manager->worker_wake_.notify_one();
}

double SoundSource::Tell() const {
  const SoundManager* manager = sound_manager();
  const SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || manager->IsFinished(*slot)) return 0;
  const SoundClip& clip = *slot->sample->clip_;
  int64_t frame = manager->SlotFrame(*slot);
  return static_cast<double>(frame) / clip.sample_rate;
}

void SoundSource::Seek(double seconds) {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || std::isnan(seconds) || manager->IsFinished(*slot)) return;
  const SoundClip& clip = *slot->sample->clip_;
  double frame = std::max(0.0, seconds) * clip.sample_rate;
  // Beyond any sound: stands for "the end".
  const double kFar = 9.0e18;
  manager->SeekSlot(*slot, static_cast<int64_t>(std::min(frame, kFar)));
}

void SoundSource::SetPan(float pan) {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || !std::isfinite(pan)) return;
  // Only mono sources are placed by position; the sound stays at distance 1
  // (unattenuated), moved round the listener from left through front to right.
  float x = std::min(1.0f, std::max(-1.0f, pan));
  alSource3f(slot->source, AL_POSITION, x, 0, -std::sqrt(1 - x * x));
}

// Samples.

SoundSample::SoundSample(std::shared_ptr<SoundClip> clip, float volume)
    : clip_(std::move(clip)), volume_(volume) {}

SoundSample::~SoundSample() {
  if (clip_->manager != nullptr) clip_->manager->Forget(this);
}

bool SoundSample::IsStreamed() const { return clip_->streamed; }
int SoundSample::GetChannels() const { return clip_->channels; }
int SoundSample::GetSampleRate() const { return clip_->sample_rate; }
int64_t SoundSample::GetFrameCount() const { return clip_->frames; }

SoundSample* SoundSample::WithVolume(float volume) const {
  if (clip_->manager == nullptr) return nullptr;
  return new SoundSample(clip_, volume);
}

SoundSample* SoundSample::Load(InputStream stream, bool stream_while_playing, float volume,
                               const std::string& name, std::string* why) {
  SoundManager* manager = sound_manager();
  bool have_device = manager != nullptr && manager->HasDevice();
  LOG("SSLA %d, %d\n", stream.IsValid(), have_device);
  if (!stream.IsValid() || !have_device) return nullptr;

  std::shared_ptr<SoundClip> clip(new SoundClip(manager, stream));
  int result = 0;
  {
    // The header says how long the sound is, which says how to play it.
    Decoder header(stream, clip->base, &clip->io);
    result = header.Open(false, manager->multichannel_formats_, true, name, why);
    if (result == 0) {
      const SF_INFO& info = header.info;
      bool long_sound = !UnknownLength(info.frames) &&
                        (info.frames > SoundManager::kStreamAboveSeconds * info.samplerate ||
                         info.frames > SoundManager::kStreamAboveBytes / (2 * info.channels));
      if (stream_while_playing || long_sound) {
        clip->streamed = true;
        clip->channels = info.channels;
        clip->sample_rate = info.samplerate;
        clip->frames = UnknownLength(info.frames) ? -1 : info.frames;
      }
    }
  }
  if (result == 0 && !clip->streamed) {
    int available = stream.GetLength() - clip->base;
    if (available > kMaxFileBytes) {
      Refuse(name, why, "%d bytes is too large a file to decode whole", available);
      result = kRefusedFileSize;
    } else {
      stream.SkipAhead(clip->base - stream.GetPosition());
      void* data = nullptr;
      int length = stream.ReadAllData(&data);
      clip->stream = InputStream::FromMemory(data, length, true);
      clip->base = 0;
      result = clip->Upload(name, why);
    }
  }
  LOG("SSLB %d, %d\n", result, 0);
  if (result != 0) return nullptr;
  manager->load_count_++;
  return new SoundSample(clip, volume);
}

int SoundClip::Upload(const std::string& name, std::string* why) {
  Decoder decoder(stream, base, &io);
  int result = decoder.Open(true, manager->multichannel_formats_, true, name, why);
  if (result != 0) return result;
  const SF_INFO& info = decoder.info;
  const SoundManager::Device& device = *manager->device_;
  alGetError();
  ALuint new_buffer = 0;
  alGenBuffers(1, &new_buffer);
  if (alGetError() != AL_NO_ERROR) {
    Refuse(name, why, "the device took no buffer for it");
    return kRefusedBuffer;
  }
  std::unique_ptr<short[]> pcm;
  std::vector<short> grown;
  const short* data = nullptr;
  sf_count_t decoded = 0;
  bool mapped = false;
  if (UnknownLength(info.frames)) {
    // Read to the end, a chunk at a time, within the limits of a whole decode.
    const int64_t limit = std::min<int64_t>(SoundSample::kMaxDecodedSeconds * info.samplerate,
                                            SoundSample::kMaxDecodedBytes / (2 * info.channels));
    for (;;) {
      size_t at = grown.size();
      grown.resize(at + static_cast<size_t>(kDecodeChunk) * info.channels);
      sf_count_t got = sf_readf_short(decoder.file, grown.data() + at, kDecodeChunk);
      grown.resize(at + static_cast<size_t>(std::max<sf_count_t>(got, 0)) * info.channels);
      if (got <= 0) break;
      decoded += got;
      if (decoded > limit) {
        alDeleteBuffers(1, &new_buffer);
        Refuse(name, why,
               "more than %lld frames at %d Hz, %d channels, is too long to decode whole",
               static_cast<long long>(limit), info.samplerate, info.channels);
        return kRefusedLength;
      }
    }
    if (decoded == 0) {
      alDeleteBuffers(1, &new_buffer);
      Refuse(name, why, "no audio");
      return kRefusedEmpty;
    }
    data = grown.data();
  } else {
    const size_t samples = static_cast<size_t>(info.frames) * info.channels;
    const ALsizei bytes = static_cast<ALsizei>(samples * 2);
    // Decoded straight into the buffer when it can be mapped, otherwise into
    // memory of ours (not zero-filled: every frame kept is written) and copied.
    short* target = nullptr;
    if (device.buffer_storage != nullptr) {
      device.buffer_storage(new_buffer, decoder.format, nullptr, bytes, info.samplerate, kMapWrite);
      if (alGetError() == AL_NO_ERROR)
        target = static_cast<short*>(device.map_buffer(new_buffer, 0, bytes, kMapWrite));
      if (alGetError() != AL_NO_ERROR) target = nullptr;
    }
    mapped = target != nullptr;
    if (!mapped) {
      pcm.reset(new short[samples]);
      target = pcm.get();
    }
    while (decoded < info.frames) {
      sf_count_t want = std::min<sf_count_t>(kDecodeChunk, info.frames - decoded);
      sf_count_t got = sf_readf_short(decoder.file, target + decoded * info.channels, want);
      if (got <= 0) break;
      decoded += got;
    }
    if (mapped) device.unmap_buffer(new_buffer);
    if (decoded < info.frames) {
      alDeleteBuffers(1, &new_buffer);
      Refuse(name, why, "the file ends after %lld of its %lld frames",
             static_cast<long long>(decoded), static_cast<long long>(info.frames));
      return kRefusedTruncated;
    }
    data = pcm.get();
  }
  if (!mapped)
    alBufferData(new_buffer, decoder.format, data,
                 static_cast<ALsizei>(decoded * info.channels * 2), info.samplerate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &new_buffer);
    Refuse(name, why, "the device took no buffer for it");
    return kRefusedBuffer;
  }
  buffer = new_buffer;
  channels = info.channels;
  sample_rate = info.samplerate;
  frames = decoded;
  return 0;
}

SoundSource SoundSample::Play(bool loop, bool paused) const {
  if (clip_->manager == nullptr) return SoundSource();
  return clip_->manager->Start(this, loop, paused);
}
