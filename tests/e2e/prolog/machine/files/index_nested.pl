% The first-argument index of a call resumed by backtracking while other calls of the same
% predicate ran in between, of calls whose key is met only past the first clause, and of a
% call whose first argument is unbound: the same clauses, order, flags and stack figures as
% trying each clause in turn.
fail :- equal(0, 1).
not(G) :- G, !, fail.
not(_).
e(a, 1).
e(b, 2).
e(a, 3).
e(c, 4).
e(b, 5).
e(a, 6).
e(d, 7).
e(c, 8).
% Every pair of clauses of one key, the inner call running while the outer one waits.
:- e(K, N), e(K, M), display(p(K, N, M)), nl, fail.
% The inner call's key is the outer one's number: a constant that no clause holds.
:- e(a, N), not(e(N, _)), cmp, display(n(N)), nl, fail.
% Keys met only past the first clause, then the last clause's key.
:- e(c, N), display(N), nl, fail.
:- e(d, N), display(N), nl, dump_goal_stack, fail.
% A clause with an anonymous first argument is open: the look ahead goes on to its second.
u(x, 1, a).
u(_, 2, b).
u(y, 3, c).
u(_, 4, d).
u(z, 5, e).
:- u(y, N, V), display(u(N, V)), nl, fail.
:- u(q, 4, V), display(V), nl, fail.
:- not(u(q, 6, _)), cmp, display(flag), nl.
:- not(u(q, 0, _)), cmp, display(flag), nl.
% Deep enough to fill the local stack: near its end the stacks no longer hold every clause of
% the index, and the clauses are tried one by one up to the same full stack.
w(0, _) :- !.
w(N, L) :- e(b, X), sub1(N, M), w(M, [X|L]).
:- w(200, []), display(done), nl.
:- w(1000000, []), display(done), nl.
