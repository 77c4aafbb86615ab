#include "dehs_hooks.h"

namespace dehs {

THooks& Hooks()
{
    static THooks hooks;
    return hooks;
}

}  // namespace dehs
