// SPDX-License-Identifier: MIT
#include "engine/output_plan.h"

#include <cerrno>
#include <unordered_map>

#include "engine/error_report.h"
#include "engine/scanner.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A requested domain as it appears in a name: exactly as written, "." turned into "_".
std::string NameTag(const std::string& domain) {
    std::string tag = domain;
    for (char& c : tag) {
        if (c == '.')
            c = '_';
    }
    return tag;
}

}  // namespace

std::size_t ExtensionDot(const std::string& name) {
    for (std::size_t i = name.size(); i > 0; --i) {
        char c = name[i - 1];
        if (c == '.')
            return i - 1;
        if (IsSeparator(c))
            break;
    }
    return std::string::npos;
}

void PlanOutputs(ExtractRequest& request, const std::string* source) {
    // stem: B, or P N; extension: E.
    std::string stem, extension;
    const std::string& named = source ? *source : request.output;
    std::size_t nameStart = 0;
    if (source) {
        std::size_t separator = source->find_last_of("\\/");
        nameStart = separator == std::string::npos ? 0 : separator + 1;
    }
    std::string fileName = named.substr(nameStart);
    std::size_t dot = ExtensionDot(fileName);
    extension = dot == std::string::npos ? ".txt" : fileName.substr(dot);
    stem = (source ? request.output : std::string()) + fileName.substr(0, dot);

    OutputPlan& plan = request.plan;
    std::size_t count = request.domains.size();
    plan.outputPaths.assign(count, std::string());
    plan.outputSlot.assign(count, 0);
    plan.insertPoint = std::string::npos;
    if (request.HasSingleOutput() || request.exclude) {
        plan.outputPaths[0] = stem + request.suffix + extension;
        if (request.IsSplitMode())
            plan.insertPoint = stem.size();
        return;
    }
    // Two entries can name one file ("a.com" and "a_com"): they share its writer.
    std::unordered_map<std::string, int> firstWithName;
    for (std::size_t i = 0; i < count; ++i) {
        plan.outputPaths[i] = stem + "_" + NameTag(request.domains[i]) + request.suffix + extension;
        plan.outputSlot[i] =
            firstWithName.try_emplace(plan.outputPaths[i], static_cast<int>(i)).first->second;
    }
}

namespace {

// Whether a failed deletion's error code says that there was no such file to delete: the
// name, or a folder on its path, does not exist, or the name is one no file can have.
bool IsNoSuchFile(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG;
}

}  // namespace

bool RemoveOldOutput(const std::string& name, int* reason) {
    if (platform::Files().Delete(name))
        return true;
    *reason = platform::LastError();
    return IsNoSuchFile(*reason) || !FileExists(name);
}

bool ClearOutputs(ExtractRequest& request) {
    if (request.IsSplitMode())
        return true;  // the template is never created, so never cleared
    std::size_t planned = request.HasSingleOutput() ? 1 : request.plan.outputPaths.size();
    for (std::size_t i = 0; i < planned; ++i) {
        const std::string& name = request.plan.outputPaths[i];
        if (request.IsSourceFile(name)) {
            ReportErrorFormat(request.callback, request.user, "ExtractHost::ExtractDomains",
                              "Output file is a source file: %s", name.c_str());
            return false;
        }
        int reason = 0;
        if (!RemoveOldOutput(name, &reason)) {
            ReportErrorFormat(request.callback, request.user, "ExtractHost::ExtractDomains",
                              "Can't remove file: %s", name.c_str());
            ReportReason(request.callback, request.user, reason);
            return false;
        }
    }
    return true;
}

void SplitTag(const char* domain, std::size_t length, std::string* tag) {
    tag->resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(FoldCase(static_cast<unsigned char>(domain[i])));
        // No address can place a file outside the template's folder.
        if (c == '.' || c == '/' || c == '\\')
            c = '_';
        (*tag)[i] = c;
    }
}

void SplitOutputName(const std::string& outputTemplate, std::size_t insertPoint, const char* domain,
                     std::size_t length, std::string* name) {
    if (insertPoint == std::string::npos) {
        *name = outputTemplate;
        return;
    }
    std::string tag;
    SplitTag(domain, length, &tag);
    name->assign(outputTemplate, 0, insertPoint);
    name->push_back('_');
    name->append(tag);
    name->append(outputTemplate, insertPoint, std::string::npos);
}
