// SPDX-License-Identifier: MIT
// CProgressDlg: the modal dialog that runs one extraction on a worker thread and shows the
// engine's current step (as its caption), the file or merge at hand, a progress bar, the
// elapsed time, the whole job's share and time left, and a Break button. It gathers the
// engine's error reports and shows at most one box for each kind of failure while the run goes
// on; once the engine has returned it finds the files the run wrote, and learns what the main
// window needs to report the run's ending (`facts`).
//
// The caller owns the four argument strings and keeps them until `Execute` returns, which it
// does only after the engine has. The dialog owns its worker thread, which changes the dialog
// only through queued calls into the user-interface thread (blocking for progress, not for
// error reports) and shares nothing else with it but the atomic flags and, once the engine has
// returned, the files found; every other member is for the user-interface thread.
#pragma once

#include "app/form_request.h"
#include "app/job_status.h"
#include "app/run_ending.h"
#include "app/run_failures.h"
#include "app/run_outputs.h"
#include "framework/template_dialog.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

class QFontMetrics;
class QLabel;
class QProgressBar;

class CProgressDlg : public framework::TemplateDialog {
    Q_OBJECT

  public:
    // What `Execute` returns for a run that was broken off or reported an error.
    static constexpr std::uint32_t kNoCompletion = 0xFFFFFFFFu;

    explicit CProgressDlg(QWidget* parent = nullptr);

    // The job the arguments of the next `Execute` describe: its sources, output and options as
    // the form gave them, which tell the whole job's size and where to look for what it wrote.
    void setJob(const JobFacts& job) { job_ = job; }

    // Runs the dialog modally, and with it the extraction, and returns the elapsed time in
    // milliseconds of a run that ended without error and without Break, else kNoCompletion.
    std::uint32_t Execute(char* sources, char* domains, const char* output, char* options);

    // What the last run did: valid once `Execute` has returned.
    const RunFacts& facts() const { return facts_; }

    // How long the first report of a kind of failure waits for others of its kind before its
    // box is shown; FailureGathering::kGatherSeconds unless a test sets another.
    static void setFailureGatherSeconds(double seconds);

    // The engine's ProgressCallback; `user` is the dialog. Called on the worker thread: shows a
    // status or progress report and answers 1 (stop) once Break has been pressed; records an
    // error report and answers 0.
    static int OnProgress(const char* title, const char* text, int percent, bool isError,
                          void* user);

  signals:
    // A status or progress report has been shown (emitted on the user-interface thread while
    // the worker waits for it).
    void progressShown(const QString& title, const QString& text, int percent);

  public slots:
    // Asks the engine to stop at its next status or progress call. The dialog ends when the
    // engine has returned.
    void breakRun();
    // Ends the dialog once the engine has returned; before that, ending it (Escape, the window
    // manager's close) acts as Break.
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    // Enter and Escape act as Break.
    void keyPressEvent(QKeyEvent* event) override;

  private slots:
    void startExtraction();
    void showElapsedTime();
    void showProgress(const QString& title, const QString& text, int percent, bool engineStep);
    // The engine has returned: no failure box is shown any more.
    void engineReturned();
    void endRun();
    void showDueFailure();

  private:
    void WorkerThreadProc();
    int handleProgress(const char* title, const char* text, int percent, bool isError);
    // Has the dialog show a step (worker thread); a report that would show nothing new is not
    // sent. `engineStep` tells a step of the engine from the dialog's own counting of lines.
    void sendUpdate(const char* title, const char* text, int percent, bool engineStep);
    // Waits until the dialog has shown the worker's update number `update`.
    void waitUntilShown(std::uint64_t update);
    // Counts the lines of the outputs found (worker thread), showing the progress; a Break
    // leaves the rest uncounted.
    void countOutputLines(std::vector<WrittenFile>& outputs);
    // Seconds since the start of the run.
    double runSeconds() const;
    void addFailure(const ErrorReport& report);
    void scheduleFailureBox();
    void showJobStatus();

    bool m_bStarted = false;                  // the start has been posted (at the first showing)
    bool ended_ = false;                      // the engine has returned and the worker is done
    std::atomic<bool> m_bBreak = false;       // written by the UI thread, read by the worker
    std::atomic<bool> m_bError = false;       // written by the worker, read after the run
    std::atomic<bool> stopped_ = false;       // the worker answered the engine 1 (stop)
    std::atomic<bool> stopCounting_ = false;  // Break after the engine returned: count no more
    bool engineReturned_ = false;             // (user-interface thread) the engine has returned
    std::uint32_t m_dwStartTick = 0;          // the tick count when Execute began
    QProgressBar* m_hProgress;                // the progress bar, 0 to 100
    QLabel* detail_;                          // the file or merge at hand
    QLabel* elapsed_;                         // "Elapsed Time: h:mm:ss"
    QLabel* jobText_;                         // the whole job's share and time left
    QProgressBar* jobBar_;                    // the whole job's share
    JobFacts job_;
    std::timespec runStart_{};  // on the clock of file times, for the files the run writes
    std::unique_ptr<JobStatus> jobStatus_;  // fed with the engine's steps
    QString step_;                          // the engine's step shown last
    FailureGathering failures_;
    QTimer failureTimer_;          // fires when a failure box falls due
    bool failureBoxOpen_ = false;  // a failure box is open (the run goes on behind it)
    bool endPending_ = false;      // the run ended while a failure box was open
    // The files the run wrote: written by the worker once the engine has returned, read on the
    // user-interface thread after its end has been posted.
    WrittenFiles written_;
    RunFacts facts_;
    char* m_pszSources = nullptr;
    char* m_pszDomains = nullptr;
    const char* m_pszOutput = nullptr;
    char* m_pszOptions = nullptr;
    QTimer timer_;  // ticks once a second while the run lasts
    std::thread worker_;
    // What the dialog shows, as the worker last sent it (worker thread only): a report that
    // would show the same again is not sent, so that reading a large file at the speed of the
    // disk costs a hundred round trips to the user-interface thread, not one per block.
    std::string shownTitle_;
    std::string shownText_;
    int shownPercent_ = -1;
    // Updates the worker has sent (worker thread only) and updates the dialog has shown
    // (written by the user-interface thread): the worker waits until the two are equal.
    std::uint64_t sentUpdates_ = 0;
    std::atomic<std::uint64_t> shownUpdates_ = 0;
};

// The system's tick count in milliseconds; it wraps after about 49.7 days.
std::uint32_t tickCount();

// `elapsed` milliseconds as "h:mm:ss", the hours not wrapped at a day.
QString elapsedTimeText(std::uint32_t elapsed);

// The engine's detail text as the dialog shows it: a merge description's line breaks ("\n\r")
// become plain line breaks, and each line too wide for `width` pixels in `metrics` loses its
// middle.
QString detailText(const QString& text, const QFontMetrics& metrics, int width);
