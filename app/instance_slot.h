// SPDX-License-Identifier: MIT
// InstanceSlot: the number of a main window among the program's windows open at the same time
// on one settings file, so that each opens a step away from the others.
//
// A window takes the lowest number no other holds, 0 for the first, and holds it until it is
// destroyed; the numbers are lock files in the user's runtime folder, named after the settings
// file, and one left by a program that ended without removing it is taken over. When no lock
// file can be made the number is 0. Made and used on the user-interface thread.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

class InstanceSlot {
  public:
    // The slot of a window whose settings lie in `settingsPath`.
    explicit InstanceSlot(const QString& settingsPath);
    ~InstanceSlot();
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    int number() const { return number_; }

    // The most windows told apart; a window beyond them takes 0.
    static constexpr int kSlots = 32;

  private:
    int number_ = 0;
    std::unique_ptr<QLockFile> lock_;
};
