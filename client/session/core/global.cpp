/*
 * Creates both service objects when the global is built. The destructor is defaulted here, where
 * both types are complete, so the unique_ptrs can delete them.
 */
#include "client/session/core/global.h"

#include "client/session/core/open_windows.h"
#include "client/session/core/system_function_right.h"

namespace zq::client {

TGlobal::TGlobal()
    : m_systemFunctionRight(std::make_unique<TSystemFunctionRight>()),
      m_showMDIWindowObj(std::make_unique<TShowMDIWindowObj>())
{}

TGlobal::~TGlobal() = default;

}  // namespace zq::client
