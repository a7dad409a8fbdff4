% Messages for a front end: numbered from 1, the text taken as it is (escapes expanded, no
% format), appended to gui.msg in the working directory.
?- msg_out('first message %d\n').
?- msg_out('second\tone\n').
?- msg_out(third).
