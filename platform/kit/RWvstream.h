// RWvistream, RWvostream: the kit's virtual input and output streams. Only the names are
// needed: they appear in the signatures of the collectables' saveGuts and restoreGuts,
// which nothing in this system calls.
#pragma once

class RWvistream;
class RWvostream;
