// Sound: decoded and streamed sounds played through OpenAL Soft, decoded by
// libsndfile (WAV, CAF, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and whatever else
// the installed libsndfile reads).
//
// SoundManager owns the audio device, its context, a pool of kNumSources
// OpenAL sources and the master volume (the listener gain). SoundSample is a
// sound loaded from an InputStream: decoded whole into one OpenAL buffer, or
// (with the streaming flag) decoded while it plays into a few buffers queued
// on its source. SoundSource is a small value handle on one playing instance.
//
// Nothing here fails loudly: without a device, loading gives null and every
// control call does nothing. A handle whose pool source was taken by a later
// request, or released by Stop or by a device reopen, is stale: it reads as
// stopped and controls nothing. A device that disconnects (ALC_EXT_disconnect)
// is reopened by Think. Main thread only: every OpenAL and libsndfile call is
// made from the thread that calls these functions.
#ifndef ORBO_SOUND_H
#define ORBO_SOUND_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Orbo/InputStream.h"

class SoundSample;

// One playing instance: a pool slot and the serial number of the request
// that took it. Copies refer to the same instance. A default source never
// started: it is stopped, not paused, and its operations do nothing.
class SoundSource {
 public:
  SoundSource() : slot_(-1), serial_(0) {}

  // Stops the sound and gives its pool source back; the handle goes stale.
  void Stop();
  // Pauses / resumes this instance. Resuming a stopped sound does nothing.
  void Pause();
  void Play();
  // True once the sound has ended, was stopped, or the handle is stale.
  bool IsStopped() const;
  // True while this instance is paused by Pause (or was started paused);
  // PauseAllSources does not count.
  bool IsPaused() const;

 private:
  friend class SoundManager;
  SoundSource(int slot, uint64_t serial) : slot_(slot), serial_(serial) {}
  int slot_;
  uint64_t serial_;
};

class SoundManager {
 public:
  static constexpr int kNumSources = 128;

  // Opens the named output device (the default one for "") and makes a
  // context with kNumSources sources. On failure logs "Sound driver
  // initialization failed, result %d\n" (or, when the context cannot be made,
  // "Sound driver system init set failed\n") and stays without a device.
  // One manager exists at a time; sound_manager() returns it.
  explicit SoundManager(const std::string& device_name = "");
  // Stops everything, releases the buffers of the samples still alive (they
  // play nothing afterwards) and closes the device.
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // Once per frame: refills the buffers of streamed sounds (restarting one
  // that ran dry), releases streams that ended, and reopens the device when
  // it has disconnected (at once, then at most once a second while it fails;
  // a reopen stops every sound and makes every handle stale). Without a
  // device that never opened it does nothing.
  void Think();

  // The master volume, applied as the listener gain (negative counts as 0).
  void SetVolume(float volume);
  float GetVolume() const { return volume_; }

  // Stops every source (their handles go stale).
  void StopAllSources();
  // Pauses every playing source as a group, and keeps sounds started
  // meanwhile waiting; PlayAllSources resumes them. A source paused on its
  // own stays paused.
  void PauseAllSources();
  void PlayAllSources();

  // Whether a device is open (the sound system exists).
  bool HasDevice() const { return device_ != nullptr; }
  // Pool sources that are playing or paused (finished ones do not count).
  int CountBusySources() const;
  // Times the device was reopened after a disconnect.
  int GetReopenCount() const { return reopen_count_; }
  // The size of the source pool (kNumSources unless the device gave fewer).
  int GetPoolSize() const;

 private:
  friend class SoundSample;
  friend class SoundSource;
  struct Device;
  struct Stream;
  struct Slot;

  bool OpenDevice();
  // Releases every slot, the sample buffers and the sources, then the context
  // and the device.
  void CloseDevice();
  void HandleDisconnect();
  // Opens the device again and re-uploads the samples; false when it fails.
  bool TryReopen();
  // A free slot for a new request, taking a finished one or the longest
  // playing one-shot; -1 when every slot loops.
  int AcquireSlot();
  void ReleaseSlot(Slot& slot);
  // The slot a handle controls, or null when the handle is stale.
  Slot* Find(const SoundSource& source);
  const Slot* Find(const SoundSource& source) const;
  bool IsFinished(const Slot& slot) const;
  int SourceState(const Slot& slot) const;
  SoundSource Start(const SoundSample* sample, bool loop, bool paused);
  // Refills a streamed slot's processed buffers; false once it has ended.
  bool ServiceStream(Slot& slot);
  // Stops the slots playing sample and drops it from samples_.
  void Forget(SoundSample* sample);

  const char* DeviceName() const;  // null for the default device

  std::string device_name_;  // as given to the constructor
  Device* device_;           // null without a device
  std::vector<Slot> slots_;
  std::vector<SoundSample*> samples_;  // live samples, re-uploaded after a reopen
  float volume_;
  int next_slot_;               // where the search for a free slot starts
  int active_streams_;          // slots holding a stream
  bool all_paused_;             // between PauseAllSources and PlayAllSources
  bool lost_;                   // the device disconnected and could not be reopened yet
  int64_t retry_at_us_;         // steady-clock time of the next reopen attempt
  int reopen_count_;
  bool direct_channels_;        // AL_SOFT_direct_channels
  bool multichannel_formats_;   // AL_EXT_MCFORMATS
  bool has_disconnect_;         // ALC_EXT_disconnect
};

class SoundSample {
 public:
  // Logs "SSLA %d, %d\n" (stream valid, device present), then gives null for
  // an invalid stream or without a device. Otherwise decodes the stream:
  // whole into one buffer, or with stream set, checks it and keeps the stream
  // to decode while playing. Logs "SSLB %d, %d\n" with the result (0 on
  // success) and 0. Refused with a log line, before any audio memory is
  // allocated: undecodable data, more than 8 channels or a channel count the
  // device cannot play, a rate outside 1000..384000 Hz, no frames, and for
  // whole decoding more than kMaxDecodedSeconds or kMaxDecodedBytes. A file
  // that decodes fewer frames than it claims is refused too.
  static SoundSample* Load(InputStream stream, bool stream_while_playing, float volume);
  // Stops the sources playing it and releases its audio data.
  ~SoundSample();
  SoundSample(const SoundSample&) = delete;
  SoundSample& operator=(const SoundSample&) = delete;

  // Starts a new instance at the sample's volume: looping forever or playing
  // once, paused or not. An empty source when the pool has nothing to give
  // or the device is gone.
  SoundSource Play(bool loop, bool paused) const;

  float GetVolume() const { return volume_; }
  bool IsStreamed() const { return streamed_; }
  int GetChannels() const { return channels_; }
  int GetSampleRate() const { return sample_rate_; }
  int64_t GetFrameCount() const { return frames_; }

  static constexpr int64_t kMaxDecodedSeconds = 600;
  static constexpr int64_t kMaxDecodedBytes = 128 << 20;
  // Whole files longer than this are not even read into memory.
  static constexpr int kMaxFileBytes = 256 << 20;

 private:
  friend class SoundManager;
  SoundSample(InputStream stream, float volume, bool streamed);
  // Decodes the kept stream into a new buffer; 0 or a result code.
  int Upload();

  SoundManager* manager_;  // null once the manager is gone
  InputStream stream_;     // the file's bytes in memory, or the streamed file
  int base_;               // where the sound starts in stream_
  float volume_;
  bool streamed_;
  unsigned buffer_;        // OpenAL buffer of a whole-decoded sample; 0 when none
  int channels_;
  int sample_rate_;
  int64_t frames_;
};

// The manager alive now; null when there is none.
SoundManager* sound_manager();

#endif  // ORBO_SOUND_H
