module stram(input clk, input go, input [1:0] a, input [2:0] d, output [2:0] o,
             output [2:0] obs_n, output [2:0] obs_m_0, output [2:0] obs_m_1,
             output [2:0] obs_m_2, output [2:0] obs_m_3);
  reg [2:0] n = 0;
  reg [1:0] st = 0;
  reg act = 0;
  reg [2:0] m [0:3];
  integer k;
  initial for (k = 0; k < 4; k = k + 1) m[k] = 0;
  always @(posedge clk) begin
    if (go) act <= 1;
    if (act)
      case (st)
        0: begin m[a] <= d; st <= 1; end
        1: if (go) begin m[n[1:0]] <= n; st <= 2; end
        2: begin m[0] <= d; n <= n + 1; st <= 0; end
      endcase
  end
  assign o = m[a];
  assign obs_n = n;
  assign obs_m_0 = m[0]; assign obs_m_1 = m[1]; assign obs_m_2 = m[2]; assign obs_m_3 = m[3];
endmodule
