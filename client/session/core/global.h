#pragma once
// The session's program-wide service objects: the rights-and-settings object and the open-window
// list. The program makes one when it loads and keeps it to the end; it is handed to the windows
// through the UI context, never reached as a global.
#include <memory>

namespace zq::client {

class TSystemFunctionRight;
class TShowMDIWindowObj;

class TGlobal {
public:
    TGlobal();
    ~TGlobal();
    TGlobal(const TGlobal &) = delete;
    TGlobal &operator=(const TGlobal &) = delete;

    TSystemFunctionRight &SystemFunctionRight() { return *m_systemFunctionRight; }
    const TSystemFunctionRight &SystemFunctionRight() const { return *m_systemFunctionRight; }
    TShowMDIWindowObj &ShowMDIWindowObj() { return *m_showMDIWindowObj; }

private:
    // Made in this order, freed in the reverse one.
    std::unique_ptr<TSystemFunctionRight> m_systemFunctionRight;
    std::unique_ptr<TShowMDIWindowObj> m_showMDIWindowObj;
};

}  // namespace zq::client
