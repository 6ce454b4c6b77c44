// SPDX-License-Identifier: MIT
// time_app_job: runs one extraction job through the windowed application's own run path and
// prints how long it took, for the benchmark's comparison with the console host.
//
//   time_app_job SOURCES DOMAINS OUTPUT [OPTION...]
//
// The arguments are those of varnok-extract (the options /eo, /s, /sd, /sf, /sfpf, /excl, /ef
// and /sfx=, with the default delimiters). They are typed into the main window's form, which
// then runs the job as the Start button does: CMainDlg::StartExtraction builds the arguments,
// runs the engine behind the progress dialog, counts the lines written and reports completion. Only
// the message boxes are replaced (through StandardDialogs), so that nobody has to close the
// completion message. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. Prints
// the seconds from Start to the completion message on standard output and the arguments the form
// built on standard error; exit status 0 when the run completed, 1 when the application reported
// anything else, 2 for a usage error.
#include "app/main_dlg.h"
#include "app/standard_dialogs.h"
#include "platform/module.h"
#include "resources/resource_ids.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Choosers are never opened by a run; every message is recorded and answered at once, and no
// folder is opened.
class RecordedMessages : public StandardDialogs {
  public:
    struct Message {
        QString caption;
        QString text;
        Icon icon;
    };

    RecordedMessages() { install(this); }
    ~RecordedMessages() override { install(nullptr); }

    std::optional<QString> openFileName(QWidget*, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*) override { return {}; }
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return {}; }
    std::optional<QString> folderName(QWidget*, const QString&, const QString&) override {
        return {};
    }
    void showMessage(QWidget*, const QString& caption, const QString& text, Icon icon) override {
        messages_.push_back({caption, text, icon});
    }
    void showResult(QWidget*, const QString& caption, const QString& text, const QString&,
                    Icon icon, const QList<Action>&) override {
        messages_.push_back({caption, text, icon});
    }
    bool showRunFailure(QWidget*, const QString& caption, const QString& text) override {
        messages_.push_back({caption, text, Icon::Error});
        return false;
    }
    void closeRunFailure() override {}
    bool openFolder(const QString&) override { return false; }

    // Every message shown so far, in order.
    const QList<Message>& messages() const { return messages_; }

  private:
    QList<Message> messages_;
};

int usage() {
    std::fputs(
        "usage: time_app_job SOURCES DOMAINS OUTPUT [OPTION...]\n"
        "options: /eo /s /sd /sf /sfpf /excl /ef /sfx=TEXT (with / or -, any letter case)\n",
        stderr);
    return 2;
}

// Checks the form's boxes and fields for the console host's options; false for an option the
// form has no place for here.
bool applyOptions(CMainDlg& dialog, int count, char** options) {
    auto check = [&](int id) { dialog.control<QCheckBox>(id)->setChecked(true); };
    for (int i = 0; i < count; ++i) {
        const QString option = QString::fromUtf8(options[i]);
        if (option.size() < 2 || (option[0] != '/' && option[0] != '-'))
            return false;
        const QString name = option.mid(1).toLower();
        if (name == "eo") {
            check(ids::kEmailsOnly);
        } else if (name == "s") {
            check(ids::kSort);
        } else if (name == "sd") {
            check(ids::kSort);
            check(ids::kDeDup);
        } else if (name == "sf") {
            check(ids::kSingleFile);
        } else if (name == "sfpf") {
            check(ids::kPerFile);
        } else if (name == "excl") {
            check(ids::kExclude);
        } else if (name == "ef") {
            check(ids::kExtractFields);
        } else if (name.startsWith("sfx=")) {
            dialog.control<QLineEdit>(ids::kSuffix)->setText(option.mid(5));
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown the program name only, as the application does.
    static int qtArgc = 1;
    QApplication app(qtArgc, argv);

    // The form is saved on Start; keep that settings file out of the build folder.
    QTemporaryDir settingsFolder;
    if (!settingsFolder.isValid()) {
        std::fputs("time_app_job: no temporary folder for the settings file\n", stderr);
        return 1;
    }
    platform::SetExecutableFolderForTesting(settingsFolder.path().toStdString());
    RecordedMessages messages;

    CMainDlg dialog;
    // A clean form: the first run's delimiters (Tab, Comma and ";|", the engine's defaults),
    // every other box clear, then the job.
    dialog.clearList();
    for (int id : {ids::kExtractFields, ids::kExclude, ids::kSingleFile, ids::kPerFile,
                   ids::kEmailsOnly, ids::kSort, ids::kDeDup})
        dialog.control<QCheckBox>(id)->setChecked(false);
    dialog.control<QCheckBox>(ids::kDelimTab)->setChecked(true);
    dialog.control<QCheckBox>(ids::kDelimComma)->setChecked(true);
    dialog.control<QLineEdit>(ids::kDelimiters)->setText(QStringLiteral(";|"));
    dialog.control<QLineEdit>(ids::kSuffix)->clear();
    for (const QString& source : QString::fromUtf8(argv[1]).split(',', Qt::SkipEmptyParts))
        dialog.AddSourceFile(source);
    dialog.control<QLineEdit>(ids::kDomainsFields)->setText(QString::fromUtf8(argv[2]));
    dialog.control<QLineEdit>(ids::kOutput)->setText(QString::fromUtf8(argv[3]));
    if (!applyOptions(dialog, argc - 4, argv + 4))
        return usage();
    dialog.applySortRule();
    dialog.show();
    QApplication::processEvents();

    std::string sources, domains, output, options;
    if (!dialog.BuildArguments(&sources, &domains, &output, &options)) {
        std::fputs("time_app_job: the form was refused\n", stderr);
        return 1;
    }
    std::fprintf(stderr,
                 "the form's arguments: sources \"%s\", domains of %zu bytes, output \"%s\", "
                 "options \"%s\"\n",
                 sources.c_str(), domains.size(), output.c_str(), options.c_str());

    QElapsedTimer timer;
    timer.start();
    dialog.StartExtraction();
    const qint64 elapsed = timer.nsecsElapsed();

    const QList<RecordedMessages::Message>& shown = messages.messages();
    const bool completed = shown.size() == 1 &&
                           shown[0].icon == StandardDialogs::Icon::Information &&
                           shown[0].text.startsWith(QStringLiteral("Completed!"));
    if (!completed) {
        for (const auto& message : shown)
            std::fprintf(stderr, "[%s] %s\n", qPrintable(message.caption),
                         qPrintable(message.text));
        if (shown.isEmpty())
            std::fputs("time_app_job: the run ended without the completion message\n", stderr);
        return 1;
    }
    std::printf("%.6f\n", static_cast<double>(elapsed) / 1e9);
    return 0;
}
