export default function NetworkPanel() {
  return (
    <section>
      <h2>Network</h2>
    </section>
  );
}
