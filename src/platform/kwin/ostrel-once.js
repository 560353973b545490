// The tail of a one-shot request script: the request Ostrel filled in, then Ostrel hears it
// is done and unloads the script.
perform("@OSTREL_VERB@", @OSTREL_WINDOWS@, @OSTREL_ARGS@);
callDBus("@OSTREL_SERVICE@", "@OSTREL_PATH@", "@OSTREL_INTERFACE@", "commandDone", "@OSTREL_PLUGIN@");
