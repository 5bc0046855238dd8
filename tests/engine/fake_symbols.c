/* Exports a function and a variable, and nothing of FFmpeg. */
int movaro_fake_function(void) { return 42; }
int movaro_fake_variable = 7;
