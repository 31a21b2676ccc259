/*
 * Keeps a pointer to the application object constructed last, which GetCurrent returns until that
 * object's destructor clears it.
 */
#include "platform/ApplicationBase.h"

namespace {

CApplicationBase* s_pCurrent = nullptr;

} // namespace

CApplicationBase::CApplicationBase()
{
    s_pCurrent = this;
}

CApplicationBase::~CApplicationBase()
{
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
}

CApplicationBase* CApplicationBase::GetCurrent()
{
    return s_pCurrent;
}
