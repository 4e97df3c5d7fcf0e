#pragma once

// How one transfer ended, as far as the host's standing goes.
enum class TransferOutcome {
    Delivered,   // the reply came whole and was imported
    HostFailed,  // no connection, a closed or short reply, a wait that ran out
    NotImported, // the host answered in full; the file or the import failed here
    GaveWay,     // stopped so that a host of better standing goes first
};
