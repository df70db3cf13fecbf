// dimmelborg: command line -> machine -> frame runs the game.
int main() { return 0; }
