eq(X, X).
% The top-level program has no design model: trn_fac_exp succeeds without effect and leaves
% its result unbound.
:- disp_sc.
:- eq(T, [0, foo]), trn_fac_exp(T, R), display(R), nl.
:- trn_fac_exp(x, R), display(done(R)), nl.
