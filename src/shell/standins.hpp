// The stand-ins' table and the test-card play (standins.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "shell/services.hpp"

// Every row bound to its stand-in, but the start-up probes.
ShellServices StandInServices();
// The test card for a start mode: eight 100-px bars and a grey square at
// (16, 16), 800 x 600 B, G, R, T pixels, top row first.
std::vector<uint8_t> TestCardPixels(int startMode);
// Presents the card and waits for a click: cancel or the right button
// ends (0), anything else resets (1).
int TestCardPlay(const char* startScript, int startMode);
