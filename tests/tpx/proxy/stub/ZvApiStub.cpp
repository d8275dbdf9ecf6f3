// A stand-in for the API library that answers every call at once: a connect gives handle
// 1, every call completion code 0, a get fills nothing and reports the buffer's length, an
// inquiry fills zeros. For measuring and fuzzing the proxy without a queue manager.
#include <cstring>

#include "zvapi.h"

extern "C" {

void ZVCONN(const char*, ZVHCONN* Hconn, ZVLONG* CompCode, ZVLONG* Reason) {
    *Hconn = 1;
    *CompCode = *Reason = 0;
}
void ZVDISC(ZVHCONN* Hconn, ZVLONG* CompCode, ZVLONG* Reason) {
    *Hconn = 0;
    *CompCode = *Reason = 0;
}
void ZVOPEN(ZVHCONN, void*, ZVLONG, ZVHOBJ* Hobj, ZVLONG* CompCode, ZVLONG* Reason) {
    *Hobj = 1;
    *CompCode = *Reason = 0;
}
void ZVCLOSE(ZVHCONN, ZVHOBJ* Hobj, ZVLONG, ZVLONG* CompCode, ZVLONG* Reason) {
    *Hobj = 0;
    *CompCode = *Reason = 0;
}
void ZVGET(ZVHCONN, ZVHOBJ, void*, void*, ZVLONG BufferLength, void*, ZVLONG* DataLength,
           ZVLONG* CompCode, ZVLONG* Reason) {
    *DataLength = BufferLength;
    *CompCode = *Reason = 0;
}
void ZVPUT(ZVHCONN, ZVHOBJ, void*, void*, ZVLONG, void*, ZVLONG* CompCode, ZVLONG* Reason) {
    *CompCode = *Reason = 0;
}
void ZVINQ(ZVHCONN, ZVHOBJ, ZVLONG, ZVLONG*, ZVLONG IntAttrCount, ZVLONG* IntAttrs,
           ZVLONG CharAttrLength, char* CharAttrs, ZVLONG* CompCode, ZVLONG* Reason) {
    if (IntAttrCount > 0)
        std::memset(IntAttrs, 0, sizeof(ZVLONG) * static_cast<unsigned>(IntAttrCount));
    if (CharAttrLength > 0) std::memset(CharAttrs, ' ', static_cast<unsigned>(CharAttrLength));
    *CompCode = *Reason = 0;
}
void ZVCMIT(ZVHCONN, ZVLONG* CompCode, ZVLONG* Reason) {
    *CompCode = *Reason = 0;
}
void ZVBACK(ZVHCONN, ZVLONG* CompCode, ZVLONG* Reason) {
    *CompCode = *Reason = 0;
}
}
