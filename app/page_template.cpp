// SPDX-License-Identifier: MIT
#include "app/page_template.h"

#include "platform/module.h"

// The settings path is fixed here, so every later read and write uses the same file.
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
    // The user's configuration folder may not exist yet; the program's own folder is never
    // made.
    std::size_t slash = m_szIniPath.rfind('/');
    // Folders are made only when the path has a slash and its folder differs, as a string, from
    // the executable's folder. For example, "/home/u/.config/app/x.ini" makes
    // "/home/u/.config/app" when it is missing.
    if (slash != std::string::npos && m_szIniPath.substr(0, slash) != m_szModulePath)
        platform::CreateParentFolders(m_szIniPath);
    settings.Write(m_szIniPath);
}
