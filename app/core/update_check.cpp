#include "core/update_check.h"

#include "core/mebrix_app.h"

namespace mebrix::core {

void startUpdateCheck(MebrixApp& app)
{
    // The updater plugs in here: publish each stage to app.updateBannerHost(), clear it at the end.
    Q_UNUSED(app);
}

} // namespace mebrix::core
