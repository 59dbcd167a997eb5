#pragma once
// NetworkSession: the session layer over the network library, opened once
// at start-up and closed at exit. Declared here with what start-up calls;
// until the session layer lands Open answers 1 and opens nothing.
class NetworkSession {
public:
    // 1 when the layer is ready.
    static int Open();
    // Safe when nothing is open.
    static void Close();
};
