module held(input clk, input s, input t, input u, input [1:0] wa, input [1:0] ra,
            input [2:0] d, output [2:0] o, output [2:0] p, output [2:0] q,
            output [2:0] obs_r1, output [2:0] obs_r2, output [2:0] obs_m_0,
            output [2:0] obs_m_1, output [2:0] obs_m_2, output [2:0] obs_m_3);
  reg [2:0] r1 = 0, r2 = 0;
  reg [2:0] m [0:3];
  integer k;
  initial for (k = 0; k < 4; k = k + 1) m[k] = 0;
  assign o = m[ra];
  // Clauses of an any that hold together all run; the later write wins.
  always @(posedge clk) begin
    if (u) m[ra] <= r1;
    if (s && t && !(u && ra == wa)) m[wa] <= d;
    if (!s) r1 <= d;
    if (t) begin
      if (u) r2 <= d;
    end else if (s) r2 <= r2 + 1;
  end
  assign p = r1; assign q = r2;
  assign obs_r1 = r1; assign obs_r2 = r2;
  assign obs_m_0 = m[0]; assign obs_m_1 = m[1]; assign obs_m_2 = m[2]; assign obs_m_3 = m[3];
endmodule
