#include "app/beeper.h"

#include <QApplication>

#include <canberra.h>

namespace {

// One context for the program's life: a sound still playing is cut off when its context goes.
ca_context* sound_context() {
    static ca_context* const context = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Talvex 2", CA_PROP_APPLICATION_ID,
                                "com.morvane.talvex2", CA_PROP_APPLICATION_ICON_NAME, "talvex2", nullptr);
        return made;
    }();
    return context;
}

} // namespace

void signal_completion() {
    ca_context* const context = sound_context();
    if (context && ca_context_play(context, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION,
                                   "Распаковка завершена", nullptr) == CA_SUCCESS)
        return;
    QApplication::beep();
}
