// Sound over OpenAL Soft and libsndfile (see Sound.h).
//
// libsndfile reads through its virtual I/O from an InputStream: the bytes of
// a whole-decoded file kept in memory (so that the sound can be decoded
// again when a reopened device has lost its buffers), or the file itself for
// a streamed sound, which then costs only a few small buffers while it plays.
// Every decoder checks what the file claims before anything is allocated
// for its audio.
#include "Orbo/Sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Orbo/Base.h"

namespace {

SoundManager* gSoundManager = nullptr;
// Serial numbers of requests, process-wide, so that a handle never matches a
// slot of a later manager; smaller means started earlier.
uint64_t gSerial = 0;

// Buffers queued on a streamed source, and frames in each (about 0.19 s at
// 44.1 kHz, so the queue covers frame hitches of over half a second).
const int kStreamBuffers = 4;
const int kStreamFrames = 8192;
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

// libsndfile's view of an InputStream: the sound occupies [base, base +
// length) of the stream. Copies of a stream share one read position, so
// every read first moves the stream to this reader's own position.
struct StreamIo {
  StreamIo(const InputStream& s, int start) : stream(s), base(start), position(0), length(0) {
    int total = stream.GetLength();
    length = total > base ? total - base : 0;
  }
  InputStream stream;
  int base;
  sf_count_t position;
  sf_count_t length;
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

// An open libsndfile decoder over a stream, checked against the limits.
struct Decoder {
  Decoder(const InputStream& stream, int base) : io(stream, base), file(nullptr), info(), format(0) {}
  ~Decoder() {
    if (file != nullptr) sf_close(file);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // 0, or a result code after logging why the sound is refused. whole: the
  // sound is to be decoded at once, so its decoded size is limited too.
  int Open(bool whole, bool multichannel) {
    file = sf_open_virtual(&gStreamIo, SFM_READ, &info, &io);
    if (file == nullptr) {
      int error = sf_error(nullptr);
      LOG("Sound refused: %s\n", sf_strerror(nullptr));
      return error != 0 ? error : kRefusedEmpty;
    }
    if (info.channels < 1 || info.channels > kMaxChannels ||
        (format = AlFormat(info.channels, multichannel)) == 0) {
      LOG("Sound refused: %d channels cannot be played\n", info.channels);
      return kRefusedChannels;
    }
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
      LOG("Sound refused: rate of %d Hz\n", info.samplerate);
      return kRefusedRate;
    }
    if (info.frames <= 0) {
      LOG("Sound refused: no audio\n");
      return kRefusedEmpty;
    }
    if (whole && (info.frames / info.samplerate > SoundSample::kMaxDecodedSeconds ||
                  info.frames > SoundSample::kMaxDecodedBytes / (2 * info.channels))) {
      LOG("Sound refused: %lld frames at %d Hz, %d channels, is too long to decode whole\n",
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

// A streamed play: its decoder and the buffers that cycle through its source.
struct SoundManager::Stream {
  Stream(const InputStream& stream, int base, bool looping)
      : decoder(stream, base), loop(looping), at_end(false), buffers() {}
  ~Stream() { alDeleteBuffers(kStreamBuffers, buffers); }

  // Decodes the next buffer's worth into buffer (wrapping round when
  // looping); false once nothing is left.
  bool Fill(ALuint buffer) {
    int channels = decoder.info.channels;
    pcm.resize(static_cast<size_t>(kStreamFrames) * channels);
    sf_count_t got = 0;
    bool rewound = false;  // back at the start with nothing read since
    while (got < kStreamFrames) {
      sf_count_t n = sf_readf_short(decoder.file, pcm.data() + got * channels, kStreamFrames - got);
      if (n > 0) {
        got += n;
        rewound = false;
      } else if (!loop || rewound || sf_seek(decoder.file, 0, SEEK_SET) != 0) {
        break;
      } else {
        rewound = true;
      }
    }
    if (got <= 0) {
      at_end = true;
      return false;
    }
    alBufferData(buffer, decoder.format, pcm.data(), static_cast<ALsizei>(got * channels * 2),
                 decoder.info.samplerate);
    return true;
  }

  Decoder decoder;
  bool loop;
  bool at_end;
  ALuint buffers[kStreamBuffers];
  std::vector<short> pcm;
};

// One source of the pool. serial is 0 while the slot is free.
struct SoundManager::Slot {
  ALuint source = 0;
  uint64_t serial = 0;
  bool looping = false;
  bool paused_by_all = false;  // paused (or held back) by PauseAllSources
  const SoundSample* sample = nullptr;
  Stream* stream = nullptr;
};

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
      direct_channels_(false),
      multichannel_formats_(false),
      has_disconnect_(false) {
  ASSERT(gSoundManager == nullptr);
  gSoundManager = this;
  if (OpenDevice()) SetVolume(volume_);
}

SoundManager::~SoundManager() {
  CloseDevice();
  for (SoundSample* sample : samples_) sample->manager_ = nullptr;
  samples_.clear();
  gSoundManager = nullptr;
}

const char* SoundManager::DeviceName() const {
  return device_name_.empty() ? nullptr : device_name_.c_str();
}

bool SoundManager::OpenDevice() {
  ALCdevice* device = alcOpenDevice(DeviceName());
  if (device == nullptr) {
    int error = alcGetError(nullptr);
    if (!lost_) LOG("Sound driver initialization failed, result %d\n", error);
    return false;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr || !alcMakeContextCurrent(context)) {
    LOG("Sound driver system init set failed\n");
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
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
  alListenerf(AL_GAIN, volume_ > 0 ? volume_ : 0);
  return true;
}

void SoundManager::CloseDevice() {
  if (device_ == nullptr) return;
  for (Slot& slot : slots_) {
    if (slot.serial != 0) ReleaseSlot(slot);
    alDeleteSources(1, &slot.source);
  }
  slots_.clear();
  for (SoundSample* sample : samples_) {
    if (sample->buffer_ != 0) alDeleteBuffers(1, &sample->buffer_);
    sample->buffer_ = 0;
  }
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(device_->context);
  alcCloseDevice(device_->device);
  delete device_;
  device_ = nullptr;
}

void SoundManager::HandleDisconnect() {
  LOG("Sound device disconnected\n");
  // OpenAL Soft 1.22 and later can reopen in place, keeping buffers and sources.
  typedef ALCboolean(ALC_APIENTRY * ReopenFunction)(ALCdevice*, const ALCchar*, const ALCint*);
  if (alcIsExtensionPresent(device_->device, "ALC_SOFT_reopen_device")) {
    ReopenFunction reopen = reinterpret_cast<ReopenFunction>(
        alcGetProcAddress(device_->device, "alcReopenDeviceSOFT"));
    if (reopen != nullptr && reopen(device_->device, DeviceName(), nullptr)) {
      StopAllSources();
      reopen_count_++;
      LOG("Sound device reopened\n");
      return;
    }
  }
  // Otherwise a new device: every source and buffer of the old one is gone.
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
  for (SoundSample* sample : samples_) {
    if (!sample->streamed_) sample->Upload();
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
  if (active_streams_ == 0) return;
  for (Slot& slot : slots_) {
    if (slot.stream != nullptr && !ServiceStream(slot)) ReleaseSlot(slot);
  }
}

bool SoundManager::ServiceStream(Slot& slot) {
  Stream& stream = *slot.stream;
  ALint processed = 0;
  alGetSourcei(slot.source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0; --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(slot.source, 1, &buffer);
    if (!stream.at_end && stream.Fill(buffer)) alSourceQueueBuffers(slot.source, 1, &buffer);
  }
  ALint queued = 0;
  alGetSourcei(slot.source, AL_BUFFERS_QUEUED, &queued);
  if (queued == 0) return false;
  // Ran dry (a long frame): go on from where the decoder is.
  if (SourceState(slot) == AL_STOPPED && !slot.paused_by_all) alSourcePlay(slot.source);
  return true;
}

void SoundManager::SetVolume(float volume) {
  volume_ = volume;
  if (device_ != nullptr) alListenerf(AL_GAIN, volume > 0 ? volume : 0);
}

int SoundManager::SourceState(const Slot& slot) const {
  ALint state = AL_STOPPED;
  alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
  return state;
}

bool SoundManager::IsFinished(const Slot& slot) const {
  if (slot.stream != nullptr && !slot.stream->at_end) return false;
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
    delete slot.stream;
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
  if (device_ == nullptr || (!sample->streamed_ && sample->buffer_ == 0)) return SoundSource();
  int index = AcquireSlot();
  if (index < 0) return SoundSource();
  Slot& slot = slots_[index];
  if (sample->streamed_) {
    Stream* stream = new Stream(sample->stream_, sample->base_, loop);
    alGetError();
    if (stream->decoder.Open(false, multichannel_formats_) != 0) {
      delete stream;
      return SoundSource();
    }
    alGenBuffers(kStreamBuffers, stream->buffers);
    if (alGetError() != AL_NO_ERROR) {
      for (ALuint& buffer : stream->buffers) buffer = 0;
      delete stream;
      return SoundSource();
    }
    int queued = 0;
    while (queued < kStreamBuffers && stream->Fill(stream->buffers[queued])) queued++;
    if (queued == 0) {
      delete stream;
      return SoundSource();
    }
    alSourceQueueBuffers(slot.source, queued, stream->buffers);
    alSourcei(slot.source, AL_LOOPING, AL_FALSE);
    slot.stream = stream;
    active_streams_++;
  } else {
    alSourcei(slot.source, AL_BUFFER, static_cast<ALint>(sample->buffer_));
    alSourcei(slot.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  }
  alSourcef(slot.source, AL_GAIN, sample->volume_ > 0 ? sample->volume_ : 0);
  slot.serial = ++gSerial;
  slot.looping = loop;
  slot.sample = sample;
  slot.paused_by_all = !paused && all_paused_;
  if (!paused && !all_paused_) alSourcePlay(slot.source);
  return SoundSource(index, slot.serial);
}

void SoundManager::StopAllSources() {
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
    bool dry_stream = state == AL_STOPPED && slot.stream != nullptr && !slot.stream->at_end;
    if (state == AL_PLAYING || dry_stream) {
      slot.paused_by_all = true;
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

void SoundManager::Forget(SoundSample* sample) {
  for (Slot& slot : slots_) {
    if (slot.serial != 0 && slot.sample == sample) ReleaseSlot(slot);
  }
  samples_.erase(std::remove(samples_.begin(), samples_.end(), sample), samples_.end());
}

void SoundSource::Stop() {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot != nullptr) manager->ReleaseSlot(*slot);
}

void SoundSource::Pause() {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr) return;
  if (slot->paused_by_all) {
    // Already silent; from now on it waits for its own Play.
    slot->paused_by_all = false;
    int state = manager->SourceState(*slot);
    if (state == AL_STOPPED) alSourcePause(slot->source);
  } else if (manager->SourceState(*slot) == AL_PLAYING) {
    alSourcePause(slot->source);
  }
}

void SoundSource::Play() {
  SoundManager* manager = sound_manager();
  SoundManager::Slot* slot = manager ? manager->Find(*this) : nullptr;
  if (slot == nullptr || slot->paused_by_all) return;
  int state = manager->SourceState(*slot);
  if (state != AL_PAUSED && state != AL_INITIAL) return;
  if (manager->all_paused_) slot->paused_by_all = true;
  else alSourcePlay(slot->source);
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
  int state = manager->SourceState(*slot);
  return state == AL_PAUSED || state == AL_INITIAL;
}

SoundSample::SoundSample(InputStream stream, float volume, bool streamed)
    : manager_(sound_manager()),
      stream_(stream),
      base_(stream.GetPosition()),
      volume_(volume),
      streamed_(streamed),
      buffer_(0),
      channels_(0),
      sample_rate_(0),
      frames_(0) {
  manager_->samples_.push_back(this);
}

SoundSample::~SoundSample() {
  if (manager_ == nullptr) return;
  manager_->Forget(this);
  if (buffer_ != 0 && manager_->device_ != nullptr) alDeleteBuffers(1, &buffer_);
}

SoundSample* SoundSample::Load(InputStream stream, bool stream_while_playing, float volume) {
  SoundManager* manager = sound_manager();
  bool have_device = manager != nullptr && manager->HasDevice();
  LOG("SSLA %d, %d\n", stream.IsValid(), have_device);
  if (!stream.IsValid() || !have_device) return nullptr;

  SoundSample* sample = nullptr;
  int result = 0;
  if (stream_while_playing) {
    sample = new SoundSample(stream, volume, true);
    Decoder decoder(stream, sample->base_);
    result = decoder.Open(false, manager->multichannel_formats_);
    sample->channels_ = decoder.info.channels;
    sample->sample_rate_ = decoder.info.samplerate;
    sample->frames_ = decoder.info.frames;
  } else if (stream.GetLength() - stream.GetPosition() > kMaxFileBytes) {
    LOG("Sound refused: %d bytes is too large a file to decode whole\n",
        stream.GetLength() - stream.GetPosition());
    result = kRefusedFileSize;
  } else {
    void* data = nullptr;
    int length = stream.ReadAllData(&data);
    sample = new SoundSample(InputStream::FromMemory(data, length, true), volume, false);
    result = sample->Upload();
  }
  LOG("SSLB %d, %d\n", result, 0);
  if (result != 0) {
    delete sample;
    return nullptr;
  }
  return sample;
}

int SoundSample::Upload() {
  Decoder decoder(stream_, base_);
  int result = decoder.Open(true, manager_->multichannel_formats_);
  if (result != 0) return result;
  const SF_INFO& info = decoder.info;
  const SoundManager::Device& device = *manager_->device_;
  const size_t samples = static_cast<size_t>(info.frames) * info.channels;
  const ALsizei bytes = static_cast<ALsizei>(samples * 2);
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    LOG("Sound refused: the device took no buffer for it\n");
    return kRefusedBuffer;
  }
  // Decoded straight into the buffer when it can be mapped, otherwise into
  // memory of ours (not zero-filled: every frame kept is written) and copied.
  short* target = nullptr;
  if (device.buffer_storage != nullptr) {
    device.buffer_storage(buffer, decoder.format, nullptr, bytes, info.samplerate, kMapWrite);
    if (alGetError() == AL_NO_ERROR)
      target = static_cast<short*>(device.map_buffer(buffer, 0, bytes, kMapWrite));
    if (alGetError() != AL_NO_ERROR) target = nullptr;
  }
  bool mapped = target != nullptr;
  std::unique_ptr<short[]> pcm;
  if (!mapped) {
    pcm.reset(new short[samples]);
    target = pcm.get();
  }
  sf_count_t decoded = 0;
  while (decoded < info.frames) {
    sf_count_t want = std::min<sf_count_t>(kDecodeChunk, info.frames - decoded);
    sf_count_t got = sf_readf_short(decoder.file, target + decoded * info.channels, want);
    if (got <= 0) break;
    decoded += got;
  }
  if (mapped) device.unmap_buffer(buffer);
  if (decoded < info.frames) {
    alDeleteBuffers(1, &buffer);
    LOG("Sound refused: the file ends after %lld of its %lld frames\n",
        static_cast<long long>(decoded), static_cast<long long>(info.frames));
    return kRefusedTruncated;
  }
  if (!mapped) alBufferData(buffer, decoder.format, pcm.get(), bytes, info.samplerate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    LOG("Sound refused: the device took no buffer for it\n");
    return kRefusedBuffer;
  }
  buffer_ = buffer;
  channels_ = info.channels;
  sample_rate_ = info.samplerate;
  frames_ = info.frames;
  return 0;
}

SoundSource SoundSample::Play(bool loop, bool paused) const {
  if (manager_ == nullptr) return SoundSource();
  return manager_->Start(this, loop, paused);
}
