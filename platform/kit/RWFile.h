// RWFile: the kit's binary file class. Only the name is needed, for the saveGuts and
// restoreGuts signatures of the collectables.
#pragma once

class RWFile;
