// SPDX-License-Identifier: MIT
#include "app/page_template.h"

#include "platform/module.h"

CPageTemplate::CPageTemplate(const char* settingsFileName,
                             const framework::DialogTemplate& dialogTemplate,
                             const ControlFactories& factories, QWidget* parent, QSize room)
    : framework::TemplateDialog(dialogTemplate, factories, parent, room),
      m_szIniPath(platform::SettingsFilePath(settingsFileName)),
      m_szModulePath(platform::ExecutableFolder()) {}

platform::ProfileFile CPageTemplate::readSettings() const {
    return platform::ProfileFile::Read(m_szIniPath);
}

void CPageTemplate::writeSettings(const platform::ProfileFile& settings) const {
    // The user's configuration folder may not exist yet.
    platform::CreateParentFolders(m_szIniPath);
    settings.Write(m_szIniPath);
}
