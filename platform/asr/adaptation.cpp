/*
 * Runs a speaker adaptation as a chain of steps that drives itself through Qt signals. Start
 * enters RunStep with the first step; a step runs as a child process through RunProgram or as a
 * function on a worker thread through RunInThread, and both report to StepDone, which starts the
 * next step or calls Finish. The steps hand data on through files in one temporary work folder, so
 * their order matters: the statistics need the features, the text model and the rebuilt weights
 * before them. Cancel, the time limit and the destructor reach a running step through m_process
 * and m_thread.
 */
#include "platform/asr/adaptation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstring>

#include "platform/asr/asr.h"

namespace orv::asr {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

double g_limitScale = 1.0;

// sphinxtrain keeps its programs out of the search path.
constexpr const char* kSphinxTrainFolder = "/usr/lib/sphinxtrain";

// The search path comes first; the extra folder is tried when sphinxTrain is set and the path had
// nothing. A program found nowhere gives an empty string, which TrainingTools::Complete counts as
// missing.
std::string Find(const char* name, bool sphinxTrain) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty() && sphinxTrain) path = QStandardPaths::findExecutable(name, {kSphinxTrainFolder});
  return path.toStdString();
}

// The model's own feature settings ("-feat 1s_c_d_dd" a line).
std::string FeatureParam(const std::string& hmm, const std::string& key) {
  QFile f(Q(hmm + "/feat.params"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  while (!f.atEnd()) {
    // simplified() folds repeated blanks and drops the line end, so a setting splits into exactly
    // two parts. Lines with another number of parts are passed over, and the first match wins.
    const QList<QByteArray> parts = f.readLine(4096).simplified().split(' ');
    if (parts.size() == 2 && parts[0] == QByteArray::fromStdString(key)) return parts[1].toStdString();
  }
  return {};
}

bool WritePcmWav(const std::string& path, const std::vector<int16_t>& samples) {
  QFile f(Q(path));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // Two bytes a sample: one second at 16 kHz gives data = 32000, a RIFF size of 36 + 32000 = 32036
  // and a byte rate of 32000.
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2), rate = Recognizer::kSampleRate;
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + data);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(data);
  return f.write(reinterpret_cast<const char*>(samples.data()), data) == data && f.flush();
}

}  // namespace

// The values fill TrainingTools by position, so their order here must match the order of the
// fields in the struct.
TrainingTools FindTrainingTools() {
  return {Find("sphinx_fe", false), Find("pocketsphinx_mdef_convert", false), Find("bw", true), Find("mllr_solve", true)};
}

const std::vector<std::string>& TrainingSentences() {
  static const std::vector<std::string> kSentences = {
      "The quick brown fox jumped over the lazy dog.",
      "Please bring your umbrella because it may rain this evening.",
      "Seven large ships sailed into the harbour at dawn.",
      "My grandmother keeps a garden full of roses and tomatoes.",
      "We should check the numbers again before we sign the contract.",
      "The judge asked the witness to speak louder.",
      "Thick fog covered the valley until noon.",
      "A young boy found a silver coin under the bridge.",
      "Our neighbours painted their fence bright yellow.",
      "The pilot announced that we would land early.",
      "She poured hot coffee into the blue cups.",
      "Heavy snow closed the road through the mountains.",
      "Turn left at the church and follow the river.",
      "The teacher handed out the results of the test.",
      "Fresh fish is sold at the market every Saturday.",
      "Please switch off the lights when you leave the room.",
      "The engine made a strange noise on the highway.",
      "Thousands of people watched the parade through the square.",
      "Write your name and address at the top of the page.",
      "He enjoys jazz music and long walks by the sea.",
  };
  return kSentences;
}

std::string TranscriptWords(const std::string& sentence) {
  QString text = Q(sentence).toLower();
  // Each run of other characters becomes one space, digits and accented letters included; the
  // apostrophe stays because it is part of words such as "don't". "Turn left, please." comes out
  // as "turn left please".
  text.replace(QRegularExpression("[^a-z']+"), " ");
  return text.simplified().toStdString();
}

bool WriteMixtureWeights(const std::string& sendumpPath, const std::string& outPath, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  QFile in(Q(sendumpPath));
  if (!in.open(QIODevice::ReadOnly) || in.size() > (256 << 20)) return fail("the sendump cannot be read");
  const QByteArray all = in.readAll();
  qsizetype at = 0;
  auto int32 = [&](int32_t& v) {
    if (at + 4 > all.size()) return false;
    std::memcpy(&v, all.constData() + at, 4);
    at += 4;
    return true;
  };
  // The header: strings, each its length and the bytes, up to a length of
  // 0. Some name counts ("feature_count 3").
  int streams = 1, clusters = 0;
  for (;;) {
    int32_t n = 0;
    if (!int32(n)) return fail("the header is cut short");
    if (n == 0) break;
    if (n < 1 || n > 999 || at + n > all.size()) return fail("a header string is damaged");
    // Most strings end in a zero byte; the last marker ("!!!") does not.
    QByteArray line(all.constData() + at, n);
    if (line.endsWith('\0')) line.chop(1);
    at += n;
    // Both names are 14 characters long with their space, so mid(14) is the number. Text that is
    // no number gives 0, which the range check below refuses for streams; without a feature_count
    // line there is one stream.
    if (line.startsWith("feature_count ")) streams = line.mid(14).toInt();
    if (line.startsWith("cluster_count ")) clusters = line.mid(14).toInt();
  }
  if (clusters != 0) return fail("the weights are clustered");
  int32_t codewords = 0, senones = 0;
  if (!int32(codewords) || !int32(senones)) return fail("the counts are missing");
  if (streams < 1 || streams > 32 || codewords < 1 || codewords > 4096 || senones < 1 || senones > 1000000)
    return fail("the counts are out of range");
  // Widened before multiplying, since the upper limits give 32 * 4096 * 1000000, about 1.3e11, too
  // much for a 32-bit int. The exact size match below then proves that each index used later lies
  // inside the file.
  const qsizetype values = static_cast<qsizetype>(streams) * codewords * senones;
  if (all.size() - at != values) return fail("the weights do not fill the file");
  const auto* bytes = reinterpret_cast<const uint8_t*>(all.constData() + at);

  // Each byte is a weight's negative logarithm to base 1.0001, shifted
  // right by 10 bits (the decoder's 8-bit senone scores).
  const double step = 1024.0 * std::log(1.0001);
  // One step is 1024 * ln(1.0001), about 0.1024, so byte 0 stands for 1, byte 10 for about 0.36
  // and byte 255 for about 5e-12. No entry is 0, so the sums divided by below are not 0 either.
  double table[256];
  for (int v = 0; v < 256; ++v) table[v] = std::exp(-v * step);
  // Out: weights by senone, stream and codeword, each distribution summing to 1.
  std::vector<float> weights(static_cast<size_t>(values));
  for (int s = 0; s < senones; ++s)
    for (int f = 0; f < streams; ++f) {
      // The axes change places: senones run fastest in the file, codewords in the output. With 3
      // streams, 128 codewords and 5000 senones, the row of senone 2 in stream 1 starts at (2 * 3
      // + 1) * 128 = 896, and its codeword 5 is read from byte (1 * 128 + 5) * 5000 + 2 = 665002.
      float* row = &weights[(static_cast<size_t>(s) * streams + f) * codewords];
      double sum = 0;
      for (int c = 0; c < codewords; ++c) sum += table[bytes[(static_cast<size_t>(f) * codewords + c) * senones + s]];
      for (int c = 0; c < codewords; ++c)
        row[c] = static_cast<float>(table[bytes[(static_cast<size_t>(f) * codewords + c) * senones + s]] / sum);
    }

  // sphinxtrain's "s3" form: a text header, the byte-order word, the three
  // counts, the number of values, the values, and a checksum over all but
  // the byte-order word.
  QSaveFile out(Q(outPath));
  if (!out.open(QIODevice::WriteOnly)) return fail("the mixture weights cannot be written");
  uint32_t sum = 0;
  // Rotates the running sum left by 20 bits and adds the next word. The result depends on the
  // order of the words, so they must be added in the order they are written.
  auto add = [&](uint32_t v) { sum = (sum << 20 | sum >> 12) + v; };
  auto put = [&](uint32_t v, bool counted) {
    out.write(reinterpret_cast<const char*>(&v), 4);
    if (counted) add(v);
  };
  out.write("s3\nversion 1.0\nchksum0 yes\nendhdr\n");
  put(0x11223344u, false);
  put(static_cast<uint32_t>(senones), true);
  put(static_cast<uint32_t>(streams), true);
  put(static_cast<uint32_t>(codewords), true);
  put(static_cast<uint32_t>(values), true);
  for (float w : weights) {
    uint32_t v;
    std::memcpy(&v, &w, 4);
    add(v);
  }
  out.write(reinterpret_cast<const char*>(weights.data()), static_cast<qint64>(weights.size() * sizeof(float)));
  out.write(reinterpret_cast<const char*>(&sum), 4);
  // QSaveFile remembers a failed write and then refuses to commit, so this one check covers the
  // writes above. A failed run leaves whatever stood at outPath before.
  if (!out.commit()) return fail("the mixture weights cannot be written");
  return true;
}

// --- The run ------------------------------------------------------------------------

void AdaptationJob::SetTimeLimitScale(double scale) { g_limitScale = scale; }

AdaptationJob::AdaptationJob(std::string recognizerId, std::string profileId, std::vector<TrainingTake> takes,
                             std::string privateFolder, QObject* parent)
    : QObject(parent),
      m_recognizer(std::move(recognizerId)),
      m_profile(std::move(profileId)),
      m_takes(std::move(takes)),
      m_privateFolder(std::move(privateFolder)) {
  m_limit.setSingleShot(true);
  connect(&m_limit, &QTimer::timeout, this, [this] {
    // The detail is set before kill(), because the finished handler keeps a detail that is already
    // there. The killed program then ends as a failed step.
    if (!m_process) return;
    m_detail = m_programOutput + ": time limit passed";
    m_process->kill();
  });
}

AdaptationJob::~AdaptationJob() {
  m_cancelled = true;
  if (m_process) {
    // Disconnected before the kill, since the finished handler would otherwise carry on with the
    // steps of a job that is being destroyed.
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(5000);
  }
  if (m_thread) {
    m_thread->disconnect(this);
    // The worker's function uses the job's members, so the thread has to end before they go. The
    // preparation looks at m_cancelled between takes; an installation runs to its end first.
    m_thread->wait();
  }
}

std::string AdaptationJob::Work(const std::string& name) const { return m_work->path().toStdString() + "/" + name; }

void AdaptationJob::Start() {
  if (m_running) return;
  m_running = true;
  m_cancelled = false;
  m_detail.clear();
  m_tools = FindTrainingTools();
  std::optional<RecognizerInfo> r = FindRecognizer(m_recognizer);
  // Here finished is emitted from inside Start, so its receivers must be connected before Start is
  // called.
  if (!m_tools.Complete() || !r) return Finish(Result::ToolsMissing);
  m_modelHmm = r->modelFolder + "/en-us";
  m_dictionary = r->modelFolder + "/cmudict-en-us.dict";
  QDir().mkpath(Q(m_privateFolder));
  m_work = std::make_unique<QTemporaryDir>(Q(m_privateFolder + "/adapt-XXXXXX"));
  if (!m_work->isValid()) return Finish(Result::NoWorkFolder);
  RunStep(kPrepare);
}

void AdaptationJob::Cancel() {
  if (!m_running) return;
  m_cancelled = true;
  if (m_process) m_process->kill();
}

void AdaptationJob::RunStep(Step step) {
  if (m_cancelled && step != kInstall) return Finish(Result::Cancelled);
  // The values are 0, 16, 33, 50, 66 and 83; Finish adds 100 when the profile was adapted.
  emit progress(step * 100 / kStepCount);
  const std::string hmm = Work("hmm");
  switch (step) {
    case kPrepare:
      RunInThread(step, [this, hmm] {
        // The recordings, their list and their words; a model folder of
        // the installed files with the rebuilt mixture weights beside them.
        if (!QDir().mkpath(Q(Work("wav"))) || !QDir().mkpath(Q(hmm))) return false;
        // The two lists run in step: line i of each belongs to take i. A first take "Turn left."
        // gives "s0" here and "<s> turn left </s> (s0)" in the transcripts.
        QFile ids(Q(Work("ids"))), words(Q(Work("transcripts")));
        if (!ids.open(QIODevice::WriteOnly) || !words.open(QIODevice::WriteOnly)) return false;
        for (size_t i = 0; i < m_takes.size(); ++i) {
          if (m_cancelled) return false;
          const std::string name = "s" + std::to_string(i);
          if (!WritePcmWav(Work("wav/" + name + ".wav"), m_takes[i].samples)) return false;
          ids.write(QByteArray::fromStdString(name + "\n"));
          words.write(QByteArray::fromStdString("<s> " + TranscriptWords(m_takes[i].text) + " </s> (" + name + ")\n"));
        }
        for (const char* file : {"means", "variances", "transition_matrices", "noisedict", "feat.params"})
          if (!QFile::copy(Q(m_modelHmm + "/" + file), Q(hmm + "/" + file))) return false;
        return ids.flush() && words.flush() && WriteMixtureWeights(m_modelHmm + "/sendump", hmm + "/mixture_weights", &m_detail);
      });
      return;
    case kFeatures:
      // With no takes there is no s0.mfc, so such a run ends at this step as ToolFailed.
      return RunProgram(step, m_tools.sphinxFe,
                        {"-argfile", Q(hmm + "/feat.params"), "-samprate", QString::number(Recognizer::kSampleRate), "-c",
                         Q(Work("ids")), "-di", Q(Work("wav")), "-do", Q(Work("wav")), "-ei", "wav", "-eo", "mfc", "-mswav",
                         "yes"},
                        Work("wav/s0.mfc"), 120000);
    case kModelText:
      return RunProgram(step, m_tools.mdefConvert, {"-text", Q(m_modelHmm + "/mdef"), Q(hmm + "/mdef.txt")},
                        hmm + "/mdef.txt", 120000);
    case kStatistics: {
      const std::string model = FeatureParam(m_modelHmm, "-model");
      QStringList args = {"-hmmdir",   Q(hmm),
                          "-moddeffn", Q(hmm + "/mdef.txt"),
                          "-ts2cbfn",  model == "ptm" ? ".ptm." : model == "cont" ? ".cont." : ".semi.",
                          "-feat",     Q(FeatureParam(m_modelHmm, "-feat")),
                          "-cmn",      "current",
                          "-agc",      "none",
                          "-dictfn",   Q(m_dictionary),
                          "-fdictfn",  Q(hmm + "/noisedict"),
                          "-ctlfn",    Q(Work("ids")),
                          "-lsnfn",    Q(Work("transcripts")),
                          "-cepdir",   Q(Work("wav")),
                          "-accumdir", Q(Work(""))};
      if (const std::string sv = FeatureParam(m_modelHmm, "-svspec"); !sv.empty()) args << "-svspec" << Q(sv);
      return RunProgram(step, m_tools.bw, args, Work("gauden_counts"), 600000);
    }
    case kSolve:
      return RunProgram(step, m_tools.mllrSolve,
                        {"-meanfn", Q(hmm + "/means"), "-varfn", Q(hmm + "/variances"), "-outmllrfn",
                         Q(Work("mllr_matrix")), "-accumdir", Q(Work(""))},
                        Work("mllr_matrix"), 120000);
    case kInstall:
      // The matrix is read from the work folder, which must therefore outlive this thread; Finish
      // removes it after StepDone has the result.
      RunInThread(step, [this] {
        if (SetProfileAdaptation(m_profile, m_recognizer, Work("mllr_matrix"))) return true;
        m_detail = "the new adaptation does not load";
        return false;
      });
      return;
    case kStepCount: return;
  }
}

void AdaptationJob::RunProgram(Step step, const std::string& program, const QStringList& args,
                               const std::string& output, int limitMs) {
  m_programOutput = QFileInfo(Q(program)).fileName().toStdString();
  m_process = new QProcess(this);
  m_process->setWorkingDirectory(m_work->path());
  m_process->setProcessChannelMode(QProcess::MergedChannels);
  m_process->setStandardOutputFile(Q(Work("log-" + std::to_string(step))));
  m_process->setStandardInputFile(QProcess::nullDevice());
  // The tools write the numbers the recogniser reads back: in the C locale,
  // never with the decimal comma of the user's.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LC_ALL", "C");
  m_process->setProcessEnvironment(environment);
  connect(m_process, &QProcess::finished, this, [this, step, output](int code, QProcess::ExitStatus status) {
    m_limit.stop();
    // deleteLater, because this runs inside a signal of that very object. m_process is cleared
    // before StepDone, which may go on to set it to the next program.
    m_process->deleteLater();
    m_process = nullptr;
    bool ok = status == QProcess::NormalExit && code == 0 && QFileInfo(Q(output)).size() > 0;
    if (!ok && m_detail.empty()) {
      // The program's last error line tells the user what went wrong.
      QFile log(Q(Work("log-" + std::to_string(step))));
      std::string last;
      if (log.open(QIODevice::ReadOnly))
        for (const QByteArray& line : log.readAll().split('\n'))
          if (line.contains("ERROR") || line.contains("FATAL")) last = line.trimmed().left(300).toStdString();
      m_detail = m_programOutput + (last.empty() ? ": exit code " + std::to_string(code) : ": " + last);
    }
    StepDone(step, ok);
  });
  connect(m_process, &QProcess::errorOccurred, this, [this, step](QProcess::ProcessError e) {
    // A program that cannot be started sends no finished signal, so the step has to end here.
    // Other errors, such as a crash, are followed by finished and are left to that handler.
    if (e != QProcess::FailedToStart || !m_process) return;
    m_limit.stop();
    m_detail = m_programOutput + ": cannot be started";
    m_process->deleteLater();
    m_process = nullptr;
    StepDone(step, false);
  });
  // Started before the program, so that a failure reported from within start() finds the timer
  // running and can stop it.
  m_limit.start(static_cast<int>(limitMs * g_limitScale));
  m_process->start(Q(program), args);
}

void AdaptationJob::RunInThread(Step step, std::function<bool()> work) {
  // Worker and handler share the flag, so neither depends on the other's lifetime. The handler is
  // delivered on the job's own thread, where StepDone and the change to m_thread belong.
  auto ok = std::make_shared<std::atomic<bool>>(false);
  m_thread = QThread::create([work, ok] { *ok = work(); });
  connect(m_thread, &QThread::finished, this, [this, step, ok] {
    m_thread->deleteLater();
    m_thread = nullptr;
    StepDone(step, *ok);
  });
  m_thread->start();
}

void AdaptationJob::StepDone(Step step, bool ok) {
  // Looked at before ok, because a killed program also reports failure and a cancelled run would
  // show as ToolFailed. The install step is exempt: once it has run, its real result is reported.
  if (m_cancelled && step != kInstall) return Finish(Result::Cancelled);
  if (!ok) return Finish(step == kInstall ? Result::NotLoaded : Result::ToolFailed);
  if (step == kInstall) return Finish(Result::Adapted);
  RunStep(static_cast<Step>(step + 1));
}

void AdaptationJob::Finish(Result result) {
  m_result = result;
  m_running = false;
  // The folder goes and m_running is cleared before the signals, so a slot of finished may start
  // the job again. No member is touched after the last emit.
  m_work.reset();  // the work files go
  if (result == Result::Adapted) emit progress(100);
  emit finished(static_cast<int>(result));
}

}  // namespace orv::asr
