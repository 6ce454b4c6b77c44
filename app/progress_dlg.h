// SPDX-License-Identifier: MIT
// CProgressDlg: the modal dialog that runs one extraction on a worker thread and shows the
// engine's current step (as its caption), the file or merge at hand, a progress bar, the
// elapsed time and a Break button.
//
// The caller owns the four argument strings and keeps them until `Execute` returns, which it
// does only after the engine has. The dialog owns its worker thread, which changes the dialog
// only through blocking queued calls into the user-interface thread and shares nothing with it
// but the atomic Break and error flags; every other member is for the user-interface thread.
#pragma once

#include "framework/template_dialog.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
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

    // Runs the dialog modally, and with it the extraction, and returns the elapsed time in
    // milliseconds of a run that ended without error and without Break, else kNoCompletion.
    std::uint32_t Execute(char* sources, char* domains, const char* output, char* options);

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
    void showProgress(const QString& title, const QString& text, int percent);
    void endRun();

  private:
    void WorkerThreadProc();
    int handleProgress(const char* title, const char* text, int percent, bool isError);
    // Waits until the dialog has shown the worker's update number `update`.
    void waitUntilShown(std::uint64_t update);
    // The engine's error box: shown on the user-interface thread while the worker waits.
    static void showEngineError(const char* caption, const char* message, void* context);

    bool m_bStarted = false;             // the start has been posted (at the first showing)
    bool ended_ = false;                 // the engine has returned and the worker is done
    std::atomic<bool> m_bBreak = false;  // written by the UI thread, read by the worker
    std::atomic<bool> m_bError = false;  // written by the worker, read after the run
    std::uint32_t m_dwStartTick = 0;     // the tick count when Execute began
    QProgressBar* m_hProgress;           // the progress bar, 0 to 100
    QLabel* detail_;                     // the file or merge at hand
    QLabel* elapsed_;                    // "Elapsed Time: h:mm:ss"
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
