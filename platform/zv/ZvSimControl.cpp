#include "ZvSimControl.h"

namespace zvsim {

int control(const std::string&, const std::vector<std::string>&, std::string& reply) {
    reply = "not running";
    return 1;
}

}  // namespace zvsim
