eq(X, X).
:- display(looping), nl.
% Unifying two cyclic terms never ends inside one step; an interrupt ends the run all the same
% (with the statistics line and no "no"), and the next directive runs.
:- eq(X, f(X)), eq(Y, f(Y)), eq(X, Y), display(unified), nl.
:- display(next), nl.
