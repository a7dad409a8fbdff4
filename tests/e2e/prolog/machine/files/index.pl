% Calls whose first argument is bound pass over the clauses whose first argument cannot match,
% in clause order, leaving the comparison flag as trying each would.
fail :- equal(0, 1).
not(G) :- G, !, fail.
not(_).
k(a, 1).
k(b, 2).
k(f(x), 3).
k(c, 4).
k(b, 5).
k(X, 6) :- display(open(X)), nl.
k(d, 7).
k(f(y), 8).
k(10, 9).
k(_, 10).
k(12, 11).
:- k(b, N), display(N), nl, fail.
:- k(f(Z), N), display(p(Z, N)), nl, fail.
:- k(12, N), display(N), nl, fail.
:- k(X, N), display(p(X, N)), nl, fail.
% The flag after failing: the last clause passed over was the greater (11 against 0) ...
:- not(k(0, 99)), cmp, display(greater), nl.
% ... or the smaller.
:- not(k(zz, 99)), cmp, display(wrong), nl.
s(1).
s(3).
s(5).
s(7).
s(9).
:- not(s(4)), cmp, display(greater), nl.
:- not(s(10)), cmp, display(wrong), nl.
:- s(5), cmp, display(after_match), nl.
% A clause added after a lookup, and clauses taken away, are seen by the next lookup.
k(e, 12).
:- k(e, N), display(N), nl.
:- retract(s), s(X), display(X), nl.
:- retract_arg(k, 2), k(b, N), display(N), nl.
