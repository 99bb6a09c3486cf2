#include "model/event.h"

namespace tarnwell {

std::string stringValue(const json::Value* v) {
    if (v == nullptr || !v->isString()) return {};
    return v->string;
}

bool boolValue(const json::Value* v) { return v != nullptr && v->isBool() && v->boolean; }

}  // namespace tarnwell
