// SPDX-License-Identifier: MIT
#include "app/progress_dlg.h"

#include "app/standard_dialogs.h"
#include "include/varnok.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

#include <sys/stat.h>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <cmath>
#include <optional>

namespace {

double failureGatherSeconds = FailureGathering::kGatherSeconds;

// The engine's own error box is not shown while the dialog runs: the dialog gathers every
// report through the callback and shows them by kind.
void ignoreEngineBox(const char*, const char*, void*) {}

// The size of a regular file, or -1. Looked up without opening the file: a pipe given as a
// source would hold the window until something wrote to it.
std::int64_t fileSize(const std::string& path) {
    struct stat info;
    if (::stat(platform::NativePath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return info.st_size;
}

}  // namespace

std::uint32_t tickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QString elapsedTimeText(std::uint32_t elapsed) {
    return QString::fromStdString(elapsedText(elapsed));
}

QString detailText(const QString& text, const QFontMetrics& metrics, int width) {
    QString plain = text;
    plain.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = plain.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, width);
    return lines.join(QLatin1Char('\n'));
}

CProgressDlg::CProgressDlg(QWidget* parent)
    : framework::TemplateDialog(resources::progressDialogTemplate(), {}, parent),
      m_hProgress(control<QProgressBar>(ids::kProgressBar)),
      detail_(control<QLabel>(ids::kProgressText)),
      elapsed_(control<QLabel>(ids::kElapsedTime)),
      jobText_(control<QLabel>(ids::kJobText)),
      jobBar_(control<QProgressBar>(ids::kJobBar)) {
    // Precise, so that a tick never comes before its second is full and the display does not
    // lag a second behind.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CProgressDlg::showElapsedTime);
    connect(control<QPushButton>(ids::kBreak), &QPushButton::clicked, this,
            &CProgressDlg::breakRun);
    failureTimer_.setSingleShot(true);
    connect(&failureTimer_, &QTimer::timeout, this, &CProgressDlg::showDueFailure);
    jobBar_->setTextVisible(false);
}

void CProgressDlg::setFailureGatherSeconds(double seconds) {
    failureGatherSeconds = seconds;
}

std::uint32_t CProgressDlg::Execute(char* sources, char* domains, const char* output,
                                    char* options) {
    m_pszSources = sources;
    m_pszDomains = domains;
    m_pszOutput = output;
    m_pszOptions = options;
    m_bStarted = false;
    ended_ = false;
    m_bError = false;
    m_bBreak = false;
    stopped_ = false;
    stopCounting_ = false;
    engineReturned_ = false;
    failureBoxOpen_ = false;
    endPending_ = false;
    m_dwStartTick = tickCount();
    runStart_ = runStartTime();
    shownTitle_.clear();
    shownText_.clear();
    shownPercent_ = -1;
    jobStatus_ = std::make_unique<JobStatus>(job_, fileSize);
    step_ = QString::fromUtf8(dialogTemplate().title);
    failures_ = FailureGathering(failureGatherSeconds);
    written_ = WrittenFiles();
    facts_ = RunFacts();

    setWindowTitle(step_);
    elapsed_->setText(QStringLiteral("Elapsed Time: ") + elapsedTimeText(0));
    detail_->clear();
    m_hProgress->setRange(0, 100);
    m_hProgress->setValue(0);
    jobBar_->setRange(0, 100);
    jobBar_->setValue(0);
    jobText_->setText(QString::fromStdString(jobStatus_->line(0)));

    exec();
    // The modal loop ends only after the run (see done), unless the whole program is leaving
    // it: then the run is broken off and awaited, since the worker uses this dialog and the
    // caller's strings until the engine returns.
    if (!ended_) {
        m_bBreak = true;
        stopCounting_ = true;
        while (!ended_)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (worker_.joinable())
        worker_.join();
    const std::uint32_t elapsed = tickCount() - m_dwStartTick;
    facts_.elapsed = elapsed;
    // A Break the engine did not receive (given while the lines were counted) broke nothing off.
    if (m_bError || stopped_)
        return kNoCompletion;
    return elapsed;
}

double CProgressDlg::runSeconds() const {
    return (tickCount() - m_dwStartTick) / 1000.0;
}

void CProgressDlg::showEvent(QShowEvent* event) {
    framework::TemplateDialog::showEvent(event);
    if (m_bStarted)
        return;
    m_bStarted = true;
    // The worker starts once the dialog is on the screen.
    QMetaObject::invokeMethod(this, &CProgressDlg::startExtraction, Qt::QueuedConnection);
}

void CProgressDlg::startExtraction() {
    timer_.start();
    platform::SetErrorBoxHandler(ignoreEngineBox, nullptr);
    worker_ = std::thread(&CProgressDlg::WorkerThreadProc, this);
}

void CProgressDlg::WorkerThreadProc() {
    ExtractDomains(m_pszSources, m_pszDomains, m_pszOutput, m_pszOptions, &CProgressDlg::OnProgress,
                   this);
    QMetaObject::invokeMethod(this, &CProgressDlg::engineReturned, Qt::QueuedConnection);
    WrittenFiles written = findWrittenFiles(job_, runStart_);
    countOutputLines(written.outputs);
    written_ = std::move(written);
    // The last thing the worker does with the dialog: every update it sent is handled by now.
    QMetaObject::invokeMethod(this, &CProgressDlg::endRun, Qt::QueuedConnection);
}

void CProgressDlg::countOutputLines(std::vector<WrittenFile>& outputs) {
    std::int64_t total = 0;
    for (const WrittenFile& output : outputs)
        total += output.bytes;
    std::int64_t counted = 0;
    for (WrittenFile& output : outputs) {
        if (stopCounting_)
            break;
        output.lines = countLines(output.path, [&](std::int64_t bytesRead) {
            const int percent = total > 0 ? static_cast<int>(std::min<std::int64_t>(
                                                (counted + bytesRead) * 100 / total, 100))
                                          : 100;
            sendUpdate("Counting lines...", output.path.c_str(), percent, false);
            return !stopCounting_;
        });
        counted += output.bytes;
    }
}

void CProgressDlg::engineReturned() {
    engineReturned_ = true;
    failures_.stopShowing();
    failureTimer_.stop();
    // The ending lists every failure, the one on the screen too.
    if (failureBoxOpen_)
        StandardDialogs::current().closeRunFailure();
}

void CProgressDlg::endRun() {
    platform::SetErrorBoxHandler(nullptr, nullptr);
    timer_.stop();
    ended_ = true;
    facts_.job = job_;
    facts_.stopped = stopped_;
    facts_.written = std::move(written_);
    facts_.sourcesNotRead = jobStatus_->sourcesNotRead();
    facts_.failures = failures_.groups();
    if (failureBoxOpen_) {
        endPending_ = true;  // the dialog ends when the box is closed
        return;
    }
    done(ids::kCancel);
}

int CProgressDlg::OnProgress(const char* title, const char* text, int percent, bool isError,
                             void* user) {
    return static_cast<CProgressDlg*>(user)->handleProgress(title, text, percent, isError);
}

int CProgressDlg::handleProgress(const char* title, const char* text, int percent, bool isError) {
    if (isError) {
        // Gathered on the user-interface thread; the run does not wait for it. The report
        // comes with the step it came in, which tells what a system error concerns.
        m_bError = true;
        ErrorReport report{title, text, shownTitle_, shownText_, findFailureReason(title, text),
                           ""};
        if (report.caption == "System Error" && report.step == "Extracting...")
            report.concerns = findConcernedFile(report.message, job_);
        QMetaObject::invokeMethod(
            this, [this, report = std::move(report)] { addFailure(report); }, Qt::QueuedConnection);
        return 0;
    }
    sendUpdate(title, text, percent, true);
    if (!m_bBreak)
        return 0;
    stopped_ = true;
    return 1;
}

void CProgressDlg::sendUpdate(const char* title, const char* text, int percent, bool engineStep) {
    if (percent == shownPercent_ && shownTitle_ == title && shownText_ == text)
        return;
    shownTitle_ = title;
    shownText_ = text;
    shownPercent_ = percent;
    const QString shownTitle = QString::fromUtf8(title);
    const QString shownText = QString::fromUtf8(text);
    QMetaObject::invokeMethod(
        this,
        [&] {
            showProgress(shownTitle, shownText, percent, engineStep);
            shownUpdates_.fetch_add(1, std::memory_order_release);
            shownUpdates_.notify_one();
        },
        Qt::QueuedConnection);
    waitUntilShown(++sentUpdates_);
}

void CProgressDlg::waitUntilShown(std::uint64_t update) {
    // The user-interface thread shows an update within a fraction of a millisecond. Waiting
    // for it awake costs that; falling asleep costs far more (a hundred updates to a sleeping
    // worker slowed a one-second job by a sixth), so the worker sleeps only when the window
    // is slow, as it is while the user moves it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (shownUpdates_.load(std::memory_order_acquire) < update) {
        if (std::chrono::steady_clock::now() > until) {
            for (std::uint64_t shown;
                 (shown = shownUpdates_.load(std::memory_order_acquire)) < update;) {
                shownUpdates_.wait(shown, std::memory_order_acquire);
            }
            return;
        }
    }
}

void CProgressDlg::showProgress(const QString& title, const QString& text, int percent,
                                bool engineStep) {
    step_ = title;
    detail_->setText(detailText(text, detail_->fontMetrics(), detail_->contentsRect().width()));
    detail_->setToolTip(text);
    m_hProgress->setValue(percent);
    if (engineStep)
        jobStatus_->onStatus(title.toStdString(), text.toStdString(), percent, runSeconds());
    showJobStatus();
    if (engineStep)
        emit progressShown(title, text, percent);
}

void CProgressDlg::showJobStatus() {
    setWindowTitle(QString::fromStdString(jobStatus_->caption(step_.toStdString())));
    jobText_->setText(QString::fromStdString(jobStatus_->line(runSeconds())));
    jobBar_->setValue(jobStatus_->percent());
}

void CProgressDlg::showElapsedTime() {
    elapsed_->setText(QStringLiteral("Elapsed Time: ") +
                      elapsedTimeText(tickCount() - m_dwStartTick));
    // The time left, as the elapsed time grows; the caption keeps the step until the first.
    jobText_->setText(QString::fromStdString(jobStatus_->line(runSeconds())));
}

void CProgressDlg::addFailure(const ErrorReport& report) {
    failures_.add(report, runSeconds());
    scheduleFailureBox();
}

void CProgressDlg::scheduleFailureBox() {
    if (failureBoxOpen_)
        return;
    const std::optional<double> due = failures_.nextDue();
    if (!due) {
        failureTimer_.stop();
        return;
    }
    const double wait = std::max(*due - runSeconds(), 0.0);
    failureTimer_.start(static_cast<int>(std::ceil(wait * 1000)));
}

void CProgressDlg::showDueFailure() {
    // A little early is due: the timer counts whole milliseconds.
    const std::optional<FailureBox> box = failures_.takeDueBox(runSeconds() + 0.002);
    if (!box) {
        scheduleFailureBox();
        return;
    }
    failureBoxOpen_ = true;
    const bool breakAsked = StandardDialogs::current().showRunFailure(
        this, QString::fromStdString(box->caption), QString::fromStdString(box->text));
    failureBoxOpen_ = false;
    if (breakAsked)
        breakRun();
    if (endPending_) {
        endPending_ = false;
        done(ids::kCancel);
        return;
    }
    scheduleFailureBox();
}

void CProgressDlg::breakRun() {
    m_bBreak = true;
    if (engineReturned_)
        stopCounting_ = true;
    // Whatever is gathered now goes into the ending.
    failures_.stopShowing();
    failureTimer_.stop();
}

void CProgressDlg::done(int result) {
    if (!ended_) {
        breakRun();
        return;
    }
    framework::TemplateDialog::done(result);
}

void CProgressDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            breakRun();
            event->accept();
            return;
        default:
            framework::TemplateDialog::keyPressEvent(event);
    }
}
