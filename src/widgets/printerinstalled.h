#pragma once

// True when at least one printer, local or reached over the network, is installed:
// the catalogue and quotation windows ask before they print or preview.
bool PrinterInstalled();
