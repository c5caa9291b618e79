// Speaker adaptation of the recogniser: from sentences the user read aloud,
// a transform of the model's Gaussians (an MLLR matrix) that the profile
// then carries as its "mllr_matrix".
//
// The work is done by Debian's speech tools, each started as a program with
// an argument list: sphinx_fe (features of the recordings), the recogniser's
// pocketsphinx_mdef_convert (the model definition as text), sphinxtrain's bw
// (statistics of the recordings against the model) and mllr_solve (the
// transform). bw needs the model's mixture weights, which the installed model
// keeps only in its decoder's compact form (sendump); WriteMixtureWeights
// rebuilds them from it.
#pragma once
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTemporaryDir;
class QThread;

namespace orv::asr {

// The programs, by full path; a missing one is "".
struct TrainingTools {
  std::string sphinxFe, mdefConvert, bw, mllrSolve;
  bool Complete() const { return !sphinxFe.empty() && !mdefConvert.empty() && !bw.empty() && !mllrSolve.empty(); }
};
TrainingTools FindTrainingTools();

// The sentences offered for reading, in order.
const std::vector<std::string>& TrainingSentences();
// A sentence as the tools take it: lower case, words only.
std::string TranscriptWords(const std::string& sentence);

// Writes the model's mixture weights (sphinxtrain's binary "s3" form) from
// its sendump. False with the reason when the file is not of the layout
// its header describes (title and description strings, the counts of
// codewords and senones, then per stream and codeword one byte a senone).
bool WriteMixtureWeights(const std::string& sendumpPath, const std::string& outPath, std::string* error = nullptr);

// One sentence read aloud: its text and 16 kHz mono 16-bit samples.
struct TrainingTake {
  std::string text;
  std::vector<int16_t> samples;
};

// One adaptation run, in the background: the tools run one after another
// as child processes (each with a time limit and its exit checked), the
// in-process steps on a thread of their own. Work files live in a new
// folder below the given private folder and go with the job. The profile's
// matrix is replaced only by one that passes the model check and loads.
class AdaptationJob : public QObject {
  Q_OBJECT
 public:
  enum class Result { Adapted, Cancelled, ToolsMissing, ToolFailed, NotLoaded, NoWorkFolder };
  enum Step { kPrepare, kFeatures, kModelText, kStatistics, kSolve, kInstall, kStepCount };

  AdaptationJob(std::string recognizerId, std::string profileId, std::vector<TrainingTake> takes,
                std::string privateFolder, QObject* parent = nullptr);
  ~AdaptationJob() override;

  void Start();
  // Stops the run; the profile keeps what it had. The last step (checking
  // and installing the new matrix) is not broken off.
  void Cancel();
  bool IsRunning() const { return m_running; }
  Result GetResult() const { return m_result; }
  // The failing step's program and its last error line (for the user).
  const std::string& Detail() const { return m_detail; }
  // Scales every step's time limit (tests).
  static void SetTimeLimitScale(double scale);

 signals:
  void progress(int percent);
  void finished(int result);

 private:
  void RunStep(Step step);
  void RunProgram(Step step, const std::string& program, const QStringList& args, const std::string& output, int limitMs);
  void RunInThread(Step step, std::function<bool()> work);
  void StepDone(Step step, bool ok);
  void Finish(Result result);
  std::string Work(const std::string& name) const;

  std::string m_recognizer, m_profile;
  std::vector<TrainingTake> m_takes;
  std::string m_privateFolder;
  std::unique_ptr<QTemporaryDir> m_work;
  TrainingTools m_tools;
  std::string m_modelHmm, m_dictionary;
  QProcess* m_process = nullptr;
  QThread* m_thread = nullptr;
  QTimer m_limit;
  std::atomic<bool> m_cancelled{false};
  bool m_running = false;
  Result m_result = Result::Cancelled;
  std::string m_detail;
  std::string m_programOutput;
};

}  // namespace orv::asr
