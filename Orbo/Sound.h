// Sound: decoded and streamed sounds played through OpenAL Soft, decoded by
// libsndfile (WAV, CAF, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and whatever else
// the installed libsndfile reads).
//
// SoundManager owns the audio device, its context, a pool of kNumSources
// OpenAL sources, the master volume (the listener gain) and a worker thread
// that decodes streamed sounds. SoundSample is a sound loaded from an
// InputStream at one volume: short sounds are decoded whole into one OpenAL
// buffer, long ones (or any with the streaming flag) are decoded while they
// play. Samples made from one another with WithVolume share the decoded
// audio. SoundSource is a small value handle on one playing instance.
//
// Nothing here fails loudly: without a device, loading gives null and every
// control call does nothing. A handle whose pool source was taken by a later
// request, or released by Stop, is stale: it reads as stopped and controls
// nothing. A device that disconnects (ALC_EXT_disconnect) is reopened by
// Think; streamed sounds go on from about where they were.
//
// Threads: every call here is made from one thread (the game's). Only the
// decoding of streamed sounds, and the filling of their OpenAL buffers, run
// on the manager's worker thread.
#ifndef ORBO_SOUND_H
#define ORBO_SOUND_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Orbo/InputStream.h"

class SoundSample;
struct SoundClip;

// One playing instance: a pool slot and the serial number of the request
// that took it. Copies refer to the same instance. A default source never
// started: it is stopped, not paused, and its operations do nothing. Every
// operation does nothing on a stale handle; arguments out of range are
// clamped, and arguments that are not finite numbers are ignored.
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
  // True while the sound goes on: not ended, not paused by Pause nor held by
  // PauseAllSources.
  bool IsPlaying() const;
  // The instance's own gain, 0 to 1, from now on (the sample's volume until
  // set).
  void SetVolume(float volume);
  // Playback speed and pitch, 0.5 to 2 (1 is as recorded).
  void SetPitch(float pitch);
  // Whether the sound starts again from its beginning when it ends (a
  // streamed sound plays out what was already decoded, up to about a second).
  void SetLooping(bool looping);
  // Where the sound is, in seconds from its start (0 for a stale handle).
  double Tell() const;
  // Goes to seconds from the start (negative counts as 0; beyond the end to
  // the end). A paused sound stays paused there.
  void Seek(double seconds);
  // Left (-1) to right (1) placement of a mono sound; other sounds ignore it.
  void SetPan(float pan);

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
  // context with kNumSources sources. On failure logs one line, "Sound
  // driver initialization failed, result %d" saying that sound is off and
  // why (or, when the context cannot be made, "Sound driver system init set
  // failed\n") and stays without a device. The audio libraries' own messages
  // (ALSA, OpenAL Soft) are kept off the terminal unless the environment
  // variable QUORVEX_SOUND_DEBUG is set (to anything but "0").
  // One manager exists at a time; sound_manager() returns it.
  explicit SoundManager(const std::string& device_name = "");
  // Stops everything, releases the buffers of the samples still alive (they
  // play nothing afterwards) and closes the device.
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // Once per frame: queues the buffers the worker has filled for streamed sounds
  // (restarting one that ran dry), releases streams that ended, and reopens
  // the device when it has disconnected (at once, then at most once a second
  // while it fails; a reopen stops every sound decoded whole and makes its
  // handle stale, while streamed sounds resume about where they were).
  // Without a device that never opened it does nothing. Never decodes: its
  // cost does not depend on the files.
  void Think();

  // The master volume, applied as the listener gain (clamped to 0..1).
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
  // Files decoded or opened for streaming by SoundSample::Load so far
  // (samples made by WithVolume do not count).
  int GetLoadCount() const { return load_count_; }

  // Sounds decoded whole up to this length; longer ones stream.
  static constexpr int64_t kStreamAboveSeconds = 10;
  static constexpr int64_t kStreamAboveBytes = 8 << 20;

 private:
  friend class SoundSample;
  friend class SoundSource;
  friend struct SoundClip;
  struct Device;
  struct Stream;
  struct Slot;
  struct Resume;

  bool OpenDevice();
  // Releases every slot, the sample buffers and the sources, then the context
  // and the device.
  void CloseDevice();
  void HandleDisconnect();
  // Opens the device again, re-uploads the samples and restarts the streams
  // that were playing; false when it fails.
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
  // Sets up slot index for sample (serial given) and starts it unless held.
  void StartIn(int index, const SoundSample* sample, bool loop, bool paused, uint64_t serial,
               int64_t from_frame);
  // Queues the decoded chunks of a streamed slot, taking them from *budget
  // (a slot about to run dry gets one anyway); false once it has ended.
  bool ServiceStream(Slot& slot, int* budget);
  // The frame a slot is playing.
  int64_t SlotFrame(const Slot& slot) const;
  void SeekSlot(Slot& slot, int64_t frame);
  // Stops the slots playing sample and forgets its pending restarts.
  void Forget(const SoundSample* sample);

  // The decoding thread: picks streams that need audio and decodes one
  // chunk at a time into their ready queues.
  void StartWorker();
  void StopWorker();
  void WorkerLoop();
  // Hands a stream to the worker / takes it back. A stream the worker is
  // decoding at that moment is deleted by a later Think.
  void AddStream(Stream* stream);
  void RemoveStream(Stream* stream);
  void DeleteIdleStreams();

  const char* DeviceName() const;  // null for the default device

  std::string device_name_;  // as given to the constructor
  Device* device_;           // null without a device
  std::vector<Slot> slots_;
  std::vector<SoundClip*> clips_;  // live decoded audio, re-uploaded after a reopen
  std::vector<Resume> resume_;     // streams to restart once a lost device reopens
  float volume_;
  int next_slot_;               // where the search for a free slot starts
  int stream_turn_ = 0;         // the slot Think serves first
  std::vector<unsigned> to_play_;  // streamed sources Think starts together
  int active_streams_;          // slots holding a stream
  bool all_paused_;             // between PauseAllSources and PlayAllSources
  bool lost_;                   // the device disconnected and could not be reopened yet
  int64_t retry_at_us_;         // steady-clock time of the next reopen attempt
  int reopen_count_;
  int load_count_;
  bool direct_channels_;        // AL_SOFT_direct_channels
  bool multichannel_formats_;   // AL_EXT_MCFORMATS
  bool has_disconnect_;         // ALC_EXT_disconnect

  // Shared with the worker thread, under worker_mutex_.
  std::mutex worker_mutex_;
  std::condition_variable worker_wake_;
  std::thread worker_;
  bool worker_quit_ = false;
  std::vector<Stream*> worker_streams_;  // streams the worker serves
  std::vector<Stream*> retired_;         // taken back while being decoded
  size_t worker_next_ = 0;               // round-robin position
};

class SoundSample {
 public:
  // Logs "SSLA %d, %d\n" (stream valid, device present), then gives null for
  // an invalid stream or without a device. Otherwise reads the sound's
  // header: a sound of up to kStreamAboveSeconds and kStreamAboveBytes
  // decoded is read and decoded whole into one buffer; a longer one, or any
  // with stream_while_playing, keeps the stream and is decoded while it
  // plays (so loading it reads only its header). A file whose header does
  // not give its length (a FLAC written through a pipe) is decoded to its
  // end, within kMaxDecodedSeconds and kMaxDecodedBytes. Logs "SSLB %d,
  // %d\n" with the result (0 on success) and 0. Refused with a log line
  // "Sound refused: <name>: <reason>" (the name when given), before any
  // audio memory is allocated: undecodable data, more than 8 channels or a
  // channel count the device cannot play, a rate outside 1000..384000 Hz, no
  // frames, a file over kMaxFileBytes to decode whole. A file that decodes
  // fewer frames than it claims is refused too. With why given, the reason
  // is stored there.
  static SoundSample* Load(InputStream stream, bool stream_while_playing, float volume,
                           const std::string& name = std::string(), std::string* why = nullptr);
  // Stops the sources playing it; the audio data goes with the last sample
  // sharing it.
  ~SoundSample();
  SoundSample(const SoundSample&) = delete;
  SoundSample& operator=(const SoundSample&) = delete;

  // A new sample of the same audio at another volume, decoding nothing; null
  // once the manager is gone.
  SoundSample* WithVolume(float volume) const;

  // Starts a new instance at the sample's volume: looping forever or playing
  // once, paused or not. An empty source when the pool has nothing to give
  // or the device is gone.
  SoundSource Play(bool loop, bool paused) const;

  float GetVolume() const { return volume_; }
  bool IsStreamed() const;
  int GetChannels() const;
  int GetSampleRate() const;
  // Frames of the sound; -1 for a streamed sound whose length is unknown.
  int64_t GetFrameCount() const;

  static constexpr int64_t kMaxDecodedSeconds = 600;
  static constexpr int64_t kMaxDecodedBytes = 128 << 20;
  // Whole files longer than this are not even read into memory.
  static constexpr int kMaxFileBytes = 256 << 20;

 private:
  friend class SoundManager;
  friend class SoundSource;
  SoundSample(std::shared_ptr<SoundClip> clip, float volume);

  std::shared_ptr<SoundClip> clip_;
  float volume_;
};

// The manager alive now; null when there is none.
SoundManager* sound_manager();

#endif  // ORBO_SOUND_H
