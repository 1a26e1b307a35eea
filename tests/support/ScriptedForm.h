#pragma once

#include "tests/support/ScriptedSoundDevice.h"
#include "ui/TForm1.h"

#include <QStringList>

#include <cstdint>
#include <memory>

// The real window over a scripted sound device that knows the six tone files, each
// toneMs long; the error box records its caption and text instead of showing them.
class ScriptedForm {
public:
    explicit ScriptedForm(std::int32_t toneMs);
    ~ScriptedForm();
    ScriptedForm(const ScriptedForm&) = delete;
    ScriptedForm& operator=(const ScriptedForm&) = delete;

    // The window's tuner: its state and transitions.
    core::Tuner& Tuner() const { return *Form->Tuner; }

    ScriptedSoundDevice* Device;
    std::unique_ptr<TForm1> Form;
    QStringList Errors;
    QStringList ErrorCaptions;
};
