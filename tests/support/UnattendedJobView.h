// The window of a job that runs without one: its controls, timer and elapsed time go nowhere,
// every question is answered Yes and no image file is chosen. What the job reports and the
// boxes it shows are the user's to keep.
#pragma once

#include <string>

#include "burn/BurnJob.h"

class UnattendedJobView : public CBurnJobView {
public:
    void EnableControls(bool) override {}
    void EnableStart(bool) override {}
    void EnableErase(bool) override {}
    void SetStartText(const std::string&) override {}
    void StartElapsedTimer() override {}
    void StopElapsedTimer() override {}
    void ShowElapsed(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    bool ChooseImageFile(std::string&) override { return false; }
};
