// SPDX-License-Identifier: MIT
#include "app/progress_dlg.h"

#include "app/standard_dialogs.h"
#include "include/varnok.h"
#include "platform/message_box.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <chrono>

std::uint32_t tickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QString elapsedTimeText(std::uint32_t elapsed) {
    return QString::asprintf("%u:%02u:%02u", elapsed / 3600000u, (elapsed / 60000u) % 60u,
                             (elapsed / 1000u) % 60u);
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
      elapsed_(control<QLabel>(ids::kElapsedTime)) {
    // Precise, so that a tick never comes before its second is full and the display does not
    // lag a second behind.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CProgressDlg::showElapsedTime);
    connect(control<QPushButton>(ids::kBreak), &QPushButton::clicked, this,
            &CProgressDlg::breakRun);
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
    m_dwStartTick = tickCount();
    shownTitle_.clear();
    shownText_.clear();
    shownPercent_ = -1;

    setWindowTitle(QString::fromUtf8(dialogTemplate().title));
    elapsed_->setText(QStringLiteral("Elapsed Time: ") + elapsedTimeText(0));
    detail_->clear();
    m_hProgress->setRange(0, 100);
    m_hProgress->setValue(0);

    exec();
    // The modal loop ends only after the run (see done), unless the whole program is leaving
    // it: then the run is broken off and awaited, since the worker uses this dialog and the
    // caller's strings until the engine returns.
    if (!ended_) {
        m_bBreak = true;
        while (!ended_)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (worker_.joinable())
        worker_.join();
    if (m_bError || m_bBreak)
        return kNoCompletion;
    return tickCount() - m_dwStartTick;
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
    platform::SetErrorBoxHandler(&CProgressDlg::showEngineError, this);
    worker_ = std::thread(&CProgressDlg::WorkerThreadProc, this);
}

void CProgressDlg::WorkerThreadProc() {
    ExtractDomains(m_pszSources, m_pszDomains, m_pszOutput, m_pszOptions, &CProgressDlg::OnProgress,
                   this);
    // The last thing the worker does with the dialog: every update it sent is handled by now.
    QMetaObject::invokeMethod(this, &CProgressDlg::endRun, Qt::QueuedConnection);
}

void CProgressDlg::endRun() {
    platform::SetErrorBoxHandler(nullptr, nullptr);
    timer_.stop();
    ended_ = true;
    done(ids::kCancel);
}

int CProgressDlg::OnProgress(const char* title, const char* text, int percent, bool isError,
                             void* user) {
    return static_cast<CProgressDlg*>(user)->handleProgress(title, text, percent, isError);
}

int CProgressDlg::handleProgress(const char* title, const char* text, int percent, bool isError) {
    if (isError) {
        // The engine shows the error itself, through the error box.
        m_bError = true;
        return 0;
    }
    if (percent != shownPercent_ || shownTitle_ != title || shownText_ != text) {
        shownTitle_ = title;
        shownText_ = text;
        shownPercent_ = percent;
        const QString shownTitle = QString::fromUtf8(title);
        const QString shownText = QString::fromUtf8(text);
        QMetaObject::invokeMethod(
            this,
            [&] {
                showProgress(shownTitle, shownText, percent);
                shownUpdates_.fetch_add(1, std::memory_order_release);
                shownUpdates_.notify_one();
            },
            Qt::QueuedConnection);
        waitUntilShown(++sentUpdates_);
    }
    return m_bBreak ? 1 : 0;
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

void CProgressDlg::showProgress(const QString& title, const QString& text, int percent) {
    setWindowTitle(title);
    detail_->setText(detailText(text, detail_->fontMetrics(), detail_->contentsRect().width()));
    detail_->setToolTip(text);
    m_hProgress->setValue(percent);
    emit progressShown(title, text, percent);
}

void CProgressDlg::showEngineError(const char* caption, const char* message, void* context) {
    auto* dialog = static_cast<CProgressDlg*>(context);
    const QString shownCaption = QString::fromUtf8(caption);
    const QString shownMessage = QString::fromUtf8(message);
    auto show = [&] {
        StandardDialogs::current().showMessage(dialog, shownCaption, shownMessage,
                                               StandardDialogs::Icon::Error);
    };
    if (QThread::currentThread() == dialog->thread()) {
        show();
    } else {
        QMetaObject::invokeMethod(dialog, show, Qt::BlockingQueuedConnection);
    }
}

void CProgressDlg::showElapsedTime() {
    elapsed_->setText(QStringLiteral("Elapsed Time: ") +
                      elapsedTimeText(tickCount() - m_dwStartTick));
}

void CProgressDlg::breakRun() {
    m_bBreak = true;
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
