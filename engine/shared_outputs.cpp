#include "engine/shared_outputs.h"

MyOutFile* SharedOutputs::Find(const std::string& name) const {
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

MyOutFile* SharedOutputs::Add(const std::string& name, std::unique_ptr<MyOutFile> writer) {
    MyOutFile* added = writer.get();
    outputs_.push_back(std::move(writer));
    byName_[name] = added;
    return added;
}

void SharedOutputs::CloseAll(int* breakFlag) {
    while (!outputs_.empty()) {
        outputs_.back()->Close(breakFlag);
        outputs_.pop_back();
    }
    byName_.clear();
}
