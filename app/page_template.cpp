#include "app/page_template.h"

#include "platform/module.h"

CPageTemplate::CPageTemplate(const char* settingsFileName,
                             const framework::DialogTemplate& dialogTemplate,
                             const ControlFactories& factories, QWidget* parent)
    : framework::TemplateDialog(dialogTemplate, factories, parent),
      m_szModulePath(platform::ExecutableFolder()) {
    if (m_szModulePath.empty()) {
        // The system cannot tell where the executable lies: the current folder stands in.
        m_szIniPath = settingsFileName;
    } else if (m_szModulePath.back() == '/') {
        m_szIniPath = m_szModulePath + settingsFileName;
    } else {
        m_szIniPath = m_szModulePath + "/" + settingsFileName;
    }
}

platform::ProfileFile CPageTemplate::readSettings() const {
    return platform::ProfileFile::Read(m_szIniPath);
}

void CPageTemplate::writeSettings(const platform::ProfileFile& settings) const {
    settings.Write(m_szIniPath);
}
