/*
 * Builds the form over a scripted device that the form then owns, keeping a raw pointer to script
 * it by.
 */
#include "tests/support/ScriptedForm.h"

#include "ui/StringTable.h"
#include "ui/components/TApplication.h"

ScriptedForm::ScriptedForm(std::int32_t toneMs) {
    auto device = std::make_unique<ScriptedSoundDevice>();
    Device = device.get();
    for (int n = 1; n <= 6; ++n) {
        Device->Files[QString::fromUtf8(StringTable[n].ToneFile)] = toneMs;
    }
    Form = std::make_unique<TForm1>(std::move(device));
    Application->SetErrorBox([this](const QString& caption, const QString& text) {
        ErrorCaptions << caption;
        Errors << text;
    });
}

ScriptedForm::~ScriptedForm() {
    Form.reset();
    // The handler captures this, so it must go, but only after the form, which may still report
    // errors.
    Application->SetErrorBox({});
}
