#pragma once

class TForm1;

// Names (and, where the control has no hint, descriptions) by which assistive technology reads
// the window's controls; the self-painted widgets carry their roles themselves.
void NameControls(TForm1& form);
