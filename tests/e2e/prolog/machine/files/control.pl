% quit ends the run at the next step as an interrupt does: no "no", just the statistics.
:- quit, display(not_reached), nl.
% break lets the run go on after saving a break point.
:- break, display(after_break), nl.
loop :- loop.
:- atom_value_set(k, 0), quit, loop.
:- display(next_directive_runs), nl.
