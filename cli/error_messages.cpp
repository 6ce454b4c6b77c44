// SPDX-License-Identifier: MIT
#include "cli/error_messages.h"

namespace cli {
namespace {

// Compared exactly with the caption the engine gives, to recognise the reason that follows a
// report.
constexpr std::string_view kSystemError = "System Error";

// A message made of a text and a name, "<prefix><name>", and how the host words it.
struct NamedMessage {
    std::string_view prefix;
    // kSystem: the system's reason follows; kFixedThenSystem: the fixed text, then the
    // system's reason when one follows.
    enum class Reason { kSystem, kFixedThenSystem, kMissingFile, kMissingFolder, kFixed } reason;
    std::string_view fixed;  // the reason for kFixed, and the fallback of kSystem
};

// The first row whose prefix begins the message decides how it is worded. The path is whatever
// follows the prefix.
constexpr NamedMessage kNamedMessages[] = {
    {"Could not open file: ", NamedMessage::Reason::kSystem, "Could not open file"},
    {"Error while reading file: ", NamedMessage::Reason::kSystem, "Error while reading file"},
    {"Error while writing file: ", NamedMessage::Reason::kSystem, "Error while writing file"},
    {"File not found: ", NamedMessage::Reason::kMissingFile, ""},
    {"Folder not found: ", NamedMessage::Reason::kMissingFolder, ""},
    {"Can't remove file: ", NamedMessage::Reason::kFixedThenSystem, "Can't remove the old file"},
    {"Output file is a source file: ", NamedMessage::Reason::kFixed,
     "Output file is a source file"},
};

constexpr std::string_view kUnknownOption = "Unknown option: ";
// Found anywhere in the message, since the count of lines comes before it.
constexpr std::string_view kLostLines = " could not be written to ";

// The message as a line of its own: without the closing full stop.
std::string Sentence(std::string_view message) {
    // Every trailing full stop is removed: "Done.." gives "Done".
    while (!message.empty() && message.back() == '.')
        message.remove_suffix(1);
    return std::string(message);
}

}  // namespace

ErrorMessages::ErrorMessages(ShownName shownName, MissingReason missingReason)
    : shownName_(std::move(shownName)), missingReason_(std::move(missingReason)) {}

std::string ErrorMessages::Shown(std::string_view path) const {
    return shownName_(std::string(path));
}

std::vector<std::string> ErrorMessages::Take(std::string_view caption, std::string_view message) {
    if (caption == kSystemError && waiting_) {
        // The reason of the failure just reported.
        std::string line = waiting_->first + ": " + Sentence(message);
        waiting_.reset();
        return {line};
    }
    // Any other report first releases the waiting line without a reason, so lines keep the order
    // of their reports. A "System Error" with nothing waiting becomes a line of its own.
    std::vector<std::string> lines = Flush();
    if (caption == kSystemError) {
        lines.push_back(Sentence(message));
        return lines;
    }
    for (const NamedMessage& named : kNamedMessages) {
        if (!message.starts_with(named.prefix))
            continue;
        std::string path(message.substr(named.prefix.size()));
        std::string shown = Shown(path);
        switch (named.reason) {
            case NamedMessage::Reason::kSystem:
                // `first` is the shown name that the system's reason will follow, and `second` is
                // the line to use if no reason comes.
                waiting_.emplace(shown, shown + ": " + std::string(named.fixed));
                return lines;
            case NamedMessage::Reason::kFixedThenSystem: {
                std::string line = shown + ": " + std::string(named.fixed);
                // The fixed text belongs before the reason, so both parts of the waiting entry are
                // the same line.
                waiting_.emplace(line, line);
                return lines;
            }
            case NamedMessage::Reason::kMissingFile:
                lines.push_back(shown + ": " + missingReason_(path, false));
                return lines;
            case NamedMessage::Reason::kMissingFolder:
                lines.push_back(shown + ": " + missingReason_(path, true));
                return lines;
            case NamedMessage::Reason::kFixed:
                lines.push_back(shown + ": " + std::string(named.fixed));
                return lines;
        }
    }
    if (message.starts_with(kUnknownOption)) {
        lines.push_back("unknown option '" + std::string(message.substr(kUnknownOption.size())) +
                        "'");
    } else if (std::size_t at = message.find(kLostLines); at != std::string_view::npos) {
        // "<n> lines could not be written to <output>"
        lines.push_back(Shown(message.substr(at + kLostLines.size())) + ": " +
                        std::string(message.substr(0, at)) + " could not be written");
    } else {
        lines.push_back(Sentence(message));
    }
    return lines;
}

// Called when no further report can come, so a failure whose reason never arrived is still
// printed.
std::vector<std::string> ErrorMessages::Flush() {
    if (!waiting_)
        return {};
    std::string line = std::move(waiting_->second);
    waiting_.reset();
    return {line};
}

}  // namespace cli
