// SPDX-License-Identifier: MIT
// CPageTemplate: the base of a dialog whose form persists in a settings file.
//
// It builds the dialog from its template (see framework::TemplateDialog) and knows where the
// settings file lies: the file name given to the constructor, in the executable's folder when
// the program runs from a folder of its own, in the user's configuration folder when it is
// installed (platform::SettingsFilePath). It
// reads and writes that file whole; what goes into it is the derived dialog's business. The
// settings file is read and written on the user-interface thread only.
#pragma once

#include "framework/template_dialog.h"
#include "platform/profile.h"

#include <string>

class CPageTemplate : public framework::TemplateDialog {
    Q_OBJECT

  public:
    // `room`: see framework::TemplateDialog.
    CPageTemplate(const char* settingsFileName, const framework::DialogTemplate& dialogTemplate,
                  const ControlFactories& factories = {}, QWidget* parent = nullptr,
                  QSize room = QSize());

    // The full path of the settings file.
    const std::string& settingsPath() const { return m_szIniPath; }

  protected:
    // The section that holds every key of the form.
    static constexpr char kSection[] = "Options";
    // The longest text a form field puts into the settings file or takes from it.
    static constexpr int kMaxFormText = 32765;

    // The settings file as it is now; empty when it is missing or unreadable.
    platform::ProfileFile readSettings() const;
    // Writes `settings` as the whole settings file. A failure (a read-only folder, a full disk)
    // is ignored: the form stays as it is and no message is shown.
    void writeSettings(const platform::ProfileFile& settings) const;

  private:
    // The settings file: m_szModulePath + "/" + the file name, or in the user's configuration
    // folder when the program is installed (platform/module.h).
    std::string m_szIniPath;
    std::string m_szModulePath;  // the executable's folder
};
